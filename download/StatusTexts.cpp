/*
 * Formats addresses for the loader's failure texts.
 */
#include "download/StatusTexts.h"

#include <cstdio>

namespace zelvor {

// 0x40 gives "$0040"; the longest, "$FFFFFFFF", takes ten of the sixteen bytes, terminator
// included.
std::string status_text::HexAddressText(std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "$%04X", static_cast<unsigned>(value));
  return digits;
}

}  // namespace zelvor
