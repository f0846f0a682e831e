/*
 * Checks the UTF-8 and UTF-16 conversions against each other: sound text must come through exactly
 * in both directions, and malformed text must give an empty result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Utf16.h"

namespace zelvor::platform::win32 {
namespace {

TEST(Utf16Test, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  } const cases[] = {
      {"", L""},
      {"COM10", L"COM10"},
      {"Z:\\prog\\bl\xC3\xAFnk \xE2\x9C\x93.hex", L"Z:\\prog\\bl\u00EFnk \u2713.hex"},
      // Outside the basic plane: a surrogate pair in UTF-16.
      {"\xF0\x9F\x94\x8C", L"\xD83D\xDD0C"},
      {std::string(5000, 'x'), std::wstring(5000, L'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8.substr(0, 40));
    EXPECT_EQ(WideFromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(Utf8FromWide(c.utf16), c.utf8);
  }
}

TEST(Utf16Test, BrokenTextIsRefusedNotGuessed) {
  // In turn: a byte UTF-8 never uses, a lead byte without its continuation, and the three-byte
  // form of surrogate U+D800.
  for (const std::string& broken :
       {std::string("\xFF"), std::string("COM\xC3"), std::string("\xED\xA0\x80")}) {
    SCOPED_TRACE(::testing::PrintToString(broken));
    EXPECT_FALSE(WideFromUtf8(broken).has_value());
  }
  // A high surrogate with nothing after it, and a low one with no high one before it.
  for (const std::wstring& broken : {std::wstring(L"\xD800"), std::wstring(L"a\xDC00z")}) {
    EXPECT_FALSE(Utf8FromWide(broken).has_value());
  }
}

}  // namespace
}  // namespace zelvor::platform::win32
