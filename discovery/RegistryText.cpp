#include "discovery/RegistryText.h"

#include <algorithm>

namespace zelvor {
namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string FirstRegistryString(std::span<const std::uint8_t> data) {
  const std::size_t units = data.size() / 2;
  const auto unitAt = [&](std::size_t i) {
    return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  };
  std::string text;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unitAt(i);
    if (unit == 0) break;
    if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
      const char16_t low = unitAt(++i);
      AppendUtf8(text, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(text, ReplacementCharacter);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

std::optional<std::string> RegistryValueText(const platform::RegistryValue& value) {
  using Status = platform::RegistryValue::Status;
  if (value.status == Status::Failed) return std::nullopt;
  if (value.status == Status::Missing || value.data.empty()) return std::string();
  if (value.type != platform::RegSz && value.type != platform::RegExpandSz) return std::nullopt;
  return FirstRegistryString(value.data);
}

std::string CleanHardwareId(std::string_view text) {
  std::string clean;
  std::copy_if(text.begin(), text.end(), std::back_inserter(clean),
               [](char c) { return c != '\r' && c != '\f' && c != '\n'; });
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  const auto first = std::find_if_not(clean.begin(), clean.end(), isBlank);
  const auto last = std::find_if_not(clean.rbegin(), clean.rend(), isBlank).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace zelvor
