/*
 * Turns raw registry bytes into UTF-8 text: RegistryValueText judges the status and type of a
 * value and leaves the decoding to FirstRegistryString, while CleanHardwareId works on text that
 * is already decoded.
 */
#include "discovery/RegistryText.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace zelvor {

std::string FirstRegistryString(std::span<const std::uint8_t> data) {
  // Whole code units only: a last odd byte is no character.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    // The low byte comes first: 0x41 0x00 gives 0x0041, the letter A.
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return platform::Utf8FromUtf16(units);
}

std::optional<std::string> RegistryValueText(const platform::RegistryValue& value) {
  using Status = platform::RegistryValue::Status;
  if (value.status == Status::Failed) return std::nullopt;
  // Has to come before the type test, or an empty binary value would read as nothing instead of
  // empty text.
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
  // When only blanks are left, first is the end and last the beginning; the comparison keeps that
  // reversed range from the string constructor.
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace zelvor
