#include <gtest/gtest.h>

#include "ui/cli/StatusLines.h"

namespace zelvor::cli {
namespace {

using Fetch = StatusEvent::Fetch;
using Kind = StatusEvent::Kind;

TEST(StatusLinesTest, PacketsAndEntriesAsTextAndJson) {
  struct Case {
    const char* name;
    StatusEvent event;
    const char* text;
    const char* json;
  } cases[] = {
      {"a packet",
       {Kind::Packet, 0x10, 3, u"[loader]on", Fetch::Fetched},
       "packet 3: [loader]on",
       R"({"type":"packet","index":3,"fetched":true,"text":"[loader]on"})"},
      {"an empty entry is fetched, and empty",
       {Kind::Entry, 0x10, 7, u"", Fetch::Fetched},
       "entry 7: ",
       R"({"type":"entry","index":7,"fetched":true,"text":""})"},
      {"control characters from the block cannot move the cursor or clear the screen",
       {Kind::Packet, 0x10, 1, u"\x1b[2J\r\nfake\t\x7f\x01", Fetch::Fetched},
       "packet 1: \\x1b[2J\\r\\nfake\\t\\x7f\\x01",
       R"({"type":"packet","index":1,"fetched":true,"text":"\u001b[2J\r\nfake\t\u007f\u0001"})"},
      {"C1 controls (CSI) are escaped, other non-ASCII text is kept",
       {Kind::Entry, 0x10, 2, u"\u009b2J caf\u00e9", Fetch::Fetched},
       "entry 2: \\u009b2J caf\xC3\xA9",
       nullptr},
      {"a backslash cannot fake an escape",
       {Kind::Entry, 0x10, 4, u"a\\x1b", Fetch::Fetched},
       "entry 4: a\\\\x1b",
       R"({"type":"entry","index":4,"fetched":true,"text":"a\\x1b"})"},
      {"an entry kept out by another program's hold on the block",
       {Kind::Entry, 0x10, 0, u"", Fetch::BlockHeld},
       "entry 0 not fetched: another program held the status block all the while",
       R"({"type":"entry","index":0,"fetched":false,"reason":"another program held the status block all the while"})"},
      {"a packet the loader did not answer for",
       {Kind::Packet, 0x10, 5, u"", Fetch::NoAnswer},
       "packet 5 not fetched: the loader did not answer the request",
       R"({"type":"packet","index":5,"fetched":false,"reason":"the loader did not answer the request"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatusEventLine(c.event, false), c.text);
    if (c.json != nullptr) {
      EXPECT_EQ(StatusEventLine(c.event, true), c.json);
    }
  }
}

TEST(StatusLinesTest, TheLoadersComingsAndGoings) {
  EXPECT_EQ(StatusEventLine({Kind::ServerStarted, 0x2a}, false), "loader started (window 0x2a)");
  EXPECT_EQ(StatusEventLine({Kind::Accepted, 0x2a}, false), "following the loader (window 0x2a)");
  EXPECT_EQ(StatusEventLine({Kind::ServerStopped}, false), "loader stopped");
  EXPECT_EQ(StatusEventLine({Kind::ServerStarted, 0x2a}, true),
            R"({"type":"server_started","window":42})");
  EXPECT_EQ(StatusEventLine({Kind::ServerStopped}, true), R"({"type":"server_stopped"})");
}

}  // namespace
}  // namespace zelvor::cli
