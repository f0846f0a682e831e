#include <gtest/gtest.h>

#include "ui/cli/Json.h"

namespace zelvor::cli {
namespace {

TEST(JsonStringTest, EscapesWhatJsonForbidsAndKeepsUtf8) {
  struct Case {
    // A std::string and not a C string, because one case holds a NUL in the middle; its explicit
    // length of 14 keeps the bytes after it.
    std::string text;
    const char* json;
  } cases[] = {
      {"COM7", "\"COM7\""},
      {"FTDIBUS\\COMPORT&VID_0403", "\"FTDIBUS\\\\COMPORT&VID_0403\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
      {std::string("nul\0bell\x07 del\x7f", 14), "\"nul\\u0000bell\\u0007 del\\u007f\""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x94\x8C",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x94\x8C\""},
      {"bad \xFF\xC3 end", "\"bad \\ufffd\\ufffd end\""},  // stray and cut-short bytes
      {"\xED\xA0\x80 \xC0\xAF \xE2\x82",
       "\"\\ufffd\\ufffd\\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\""},  // surrogate, overlong, cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

}  // namespace
}  // namespace zelvor::cli
