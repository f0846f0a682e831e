/*
 * Writes a tree of Json values as text. A literal or string keeps its text in text_, strings
 * unescaped, and a container keeps its children in items_, so keys and strings are escaped by
 * JsonString at the moment of writing. Compact and Pretty walk the tree recursively; Pretty tries
 * a container on one line through WriteCompact before it breaks it up.
 */
#include "ui/cli/Json.h"

#include <cstdio>

namespace zelvor::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  // Bounds for the second byte alone. After E0 or F0 a lower value would be an overlong form, and
  // after F4 a higher one would pass U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as not well-formed, and this test keeps the
  // loop inside text.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    // Unsigned, because bytes from 0x80 up are negative where char is signed and would pass the c
    // < 0x20 test as control characters.
    const auto c = static_cast<unsigned char>(text[0]);
    std::size_t used = 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t length = Utf8SequenceLength(text); length > 0) {
      out.append(text.substr(0, length));
      used = length;
    } else {
      out += "\\ufffd";
    }
    text.remove_prefix(used);
  }
  out += '"';
  return out;
}

namespace {
// A container goes on one line when it fits in this many columns, its indent included.
constexpr std::size_t PrettyWidth = 100;
}  // namespace

// The digits are kept as a literal and so are written without quotes: 1.5 with three decimals
// gives 1.500.
Json Json::Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  Json json(Kind::Literal);
  json.text_ = text;
  return json;
}

Json& Json::Add(std::string_view key, Json value) {
  items_.emplace_back(std::string(key), std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  items_.emplace_back(std::string(), std::move(value));
  return *this;
}

std::string Json::Compact() const {
  std::string out;
  WriteCompact(out, false);
  return out;
}

std::string Json::Pretty() const {
  std::string out;
  WritePretty(out, 0);
  out += '\n';
  return out;
}

void Json::WriteCompact(std::string& out, bool spaced) const {
  switch (kind_) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Literal:
      out += text_;
      return;
    case Kind::String:
      out += JsonString(text_);
      return;
    case Kind::Object:
    case Kind::Array:
      break;
  }
  const bool object = kind_ == Kind::Object;
  out += object ? '{' : '[';
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out += spaced ? ", " : ",";
    if (object) {
      out += JsonString(items_[i].first);
      out += spaced ? ": " : ":";
    }
    items_[i].second.WriteCompact(out, spaced);
  }
  out += object ? '}' : ']';
}

void Json::WritePretty(std::string& out, std::size_t indent) const {
  if (!IsContainer() || items_.empty()) {
    WriteCompact(out, true);
    return;
  }
  std::string oneLine;
  WriteCompact(oneLine, true);
  // plain stays true for an array without containers in it, and such an array goes on one line
  // whatever its width; an object has to fit.
  bool plain = kind_ == Kind::Array;
  for (const auto& item : items_) plain = plain && !item.second.IsContainer();
  // The line it starts on has its indent and perhaps a key before it.
  if (plain || indent + oneLine.size() <= PrettyWidth) {
    out += oneLine;
    return;
  }
  const bool object = kind_ == Kind::Object;
  const std::string inner(indent + 2, ' ');
  out += object ? '{' : '[';
  for (std::size_t i = 0; i < items_.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += inner;
    if (object) out += JsonString(items_[i].first) + ": ";
    items_[i].second.WritePretty(out, indent + 2);
  }
  out += '\n' + std::string(indent, ' ') + (object ? '}' : ']');
}

}  // namespace zelvor::cli
