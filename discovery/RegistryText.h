#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace zelvor {

// The first string of registry data as UTF-8: the UTF-16 units before the
// first zero, or all of them when the data carries no zero. A last odd byte is
// no whole unit and is dropped; an unpaired surrogate becomes U+FFFD, so the
// rest of the text still reads.
std::string FirstRegistryString(std::span<const std::uint8_t> data);

// A value read as text: REG_SZ and REG_EXPAND_SZ up to their first zero, with
// nothing expanded; a missing or empty value of any type is empty text.
// Nothing for any other type or when the query failed.
std::optional<std::string> RegistryValueText(const platform::RegistryValue& value);

// Line breaks removed anywhere, then blanks and control characters trimmed from
// both ends, as the hardware ID is compared.
std::string CleanHardwareId(std::string_view text);

}  // namespace zelvor
