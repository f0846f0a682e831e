#include "ui/cli/StatusLines.h"

#include <cstdio>

#include "platform/Unicode.h"
#include "ui/cli/Json.h"

namespace zelvor::cli {

namespace {

// Text from the block is another program's and may hold anything: control
// characters (C1 ones too, which some terminals take as escapes) are shown
// as escapes, and a backslash is doubled so that an escape cannot be faked.
std::string PrintableText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const char* UnfetchedReason(StatusEvent::Fetch fetch) {
  return fetch == StatusEvent::Fetch::BlockHeld
             ? "another program held the status block all the while"
             : "the loader did not answer the request";
}

}  // namespace

std::string StatusEventLine(const StatusEvent& event, bool json) {
  using Kind = StatusEvent::Kind;
  const char* names[] = {"server_started", "server_stopped", "accepted", "packet", "entry"};
  const auto kind = static_cast<std::size_t>(event.kind);
  const std::string text = platform::Utf8FromUtf16(event.text);
  const bool fetched = event.fetch == StatusEvent::Fetch::Fetched;
  if (json) {
    Json line = Json::Object().Add("type", names[kind]);
    if (event.kind == Kind::ServerStarted || event.kind == Kind::Accepted) {
      line.Add("window", event.server);
    }
    if (event.kind == Kind::Packet || event.kind == Kind::Entry) {
      line.Add("index", event.index).Add("fetched", fetched);
      if (fetched) {
        line.Add("text", text);
      } else {
        line.Add("reason", UnfetchedReason(event.fetch));
      }
    }
    return line.Compact();
  }
  char window[40];
  std::snprintf(window, sizeof window, "%#llx", static_cast<unsigned long long>(event.server));
  switch (event.kind) {
    case Kind::ServerStarted:
      return std::string("loader started (window ") + window + ")";
    case Kind::ServerStopped:
      return "loader stopped";
    case Kind::Accepted:
      return std::string("following the loader (window ") + window + ")";
    case Kind::Packet:
    case Kind::Entry:
      break;
  }
  const std::string head =
      std::string(event.kind == Kind::Packet ? "packet " : "entry ") + std::to_string(event.index);
  if (!fetched) return head + " not fetched: " + UnfetchedReason(event.fetch);
  return head + ": " + PrintableText(text);
}

}  // namespace zelvor::cli
