/*
 * Checks how raw registry bytes become text, using values built by the in-memory registry's
 * helpers, without opening any key. One table covers whole values, where type and status decide
 * whether there is text at all. The other covers hardware IDs, which pass through two functions in
 * turn: one takes the first string from the bytes, the next cleans it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/RegistryText.h"
#include "tests/discovery/MemoryRegistry.h"

namespace zelvor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the first operand by value, so it can be extended in place without touching the caller's
// bytes.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Text ends at the first zero unit or at the last whole unit, whichever comes first, and an odd
// last byte is dropped.
TEST(RegistryTextTest, ReadsTextValuesWithinTheirBytes) {
  // A value of 2 MiB in UTF-16 with no terminator, so only the byte count can end the reading.
  const std::string huge(1 << 20, 'h');
  const struct {
    const char* name;
    platform::RegistryValue value;
    // No value differs from empty text: a missing value or one without data reads as "", while a
    // failed query or data of a non-text type gives nullopt.
    std::optional<std::string> text;
  } cases[] = {
      {"terminated", SzValue("COM5"), "COM5"},
      {"no terminator", RawValue(platform::RegSz, Utf16Bytes("COM5", false)), "COM5"},
      {"odd byte count", RawValue(platform::RegSz, Concat(Utf16Bytes("COM5", false), {'7'})),
       "COM5"},
      {"one byte", RawValue(platform::RegSz, {'C'}), ""},
      {"zero inside", RawValue(platform::RegSz, Concat(Utf16Bytes("COM5"), Utf16Bytes("junk"))),
       "COM5"},
      {"expandable, not expanded", SzValue("%SystemRoot%\\x", platform::RegExpandSz),
       "%SystemRoot%\\x"},
      {"beyond ASCII", SzValue("Z\xC3\xA9lvor \xE2\x9C\x93 \xF0\x9F\x94\x8C"),
       "Z\xC3\xA9lvor \xE2\x9C\x93 \xF0\x9F\x94\x8C"},
      {"unpaired surrogates",
       RawValue(platform::RegSz, {0x00, 0xD8, 'a', 0, 0x00, 0xDC, 0x00, 0xD8}),
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"huge, unterminated", RawValue(platform::RegSz, Utf16Bytes(huge, false)), huge},
      {"missing", platform::RegistryValue{}, ""},
      {"empty text", RawValue(platform::RegSz, {}), ""},
      {"empty of another type", RawValue(platform::RegDword, {}), ""},
      {"a number", DwordValue(5), std::nullopt},
      {"several strings", MultiSzValue({"COM5"}), std::nullopt},
      {"binary", RawValue(platform::RegBinary, {'C', 0}), std::nullopt},
      {"query failed", FailingValue(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RegistryValueText(c.value), c.text);
  }
}

// An empty first string stays the answer; the second is not tried. Line breaks and form feeds go
// wherever they stand, other blanks and controls only at the ends, so the blank in "A B" remains.
TEST(RegistryTextTest, HardwareIdIsTheFirstStringCleaned) {
  const struct {
    const char* name;
    Bytes data;
    std::string id;
  } cases[] = {
      {"several strings", MultiSzValue({"FTDIBUS\\A", "FTDIBUS\\B"}).data, "FTDIBUS\\A"},
      {"no terminators at all", Utf16Bytes("FTDIBUS\\A", false), "FTDIBUS\\A"},
      {"first string empty", MultiSzValue({"", "FTDIBUS\\B"}).data, ""},
      {"odd byte count", Concat(Utf16Bytes("AB", false), {'C'}), "AB"},
      {"one byte", {'A'}, ""},
      {"nothing", {}, ""},
      {"line breaks anywhere", Utf16Bytes("\nFT\rDI\fBUS\n"), "FTDIBUS"},
      {"blanks and controls at the ends",
       Utf16Bytes(" \t\x01"
                  "A B\x1F "),
       "A B"},
      {"only blanks", Utf16Bytes(" \t "), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanHardwareId(FirstRegistryString(c.data)), c.id);
  }
}

}  // namespace
}  // namespace zelvor::testing
