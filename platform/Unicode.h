#pragma once

#include <string>
#include <string_view>

namespace zelvor::platform {

// UTF-8 of UTF-16 text as other programs and the registry hand it over: a
// surrogate pair becomes its one character, a lone surrogate U+FFFD, so that
// broken text still reads and never becomes invalid UTF-8.
inline std::string Utf8FromUtf16(std::u16string_view text) {
  const auto high = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto low = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (high(code) && i + 1 < text.size() && low(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (high(code) || low(code)) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace zelvor::platform
