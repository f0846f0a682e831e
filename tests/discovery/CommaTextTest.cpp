#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/CommaText.h"

namespace zelvor {
namespace {

using Fields = std::vector<std::string>;

TEST(CommaTextTest, SplitsRowsIntoFields) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    Fields fields;
  } cases[] = {
      {"COM5 , \"Zelvor Serial Port (COM5)\" , \"FTDIBUS\\COMPORT&VID_0403&PID_8150\"",
       {"COM5", "Zelvor Serial Port (COM5)", "FTDIBUS\\COMPORT&VID_0403&PID_8150"}},
      {"COM5,\"a\",\"b\"", {"COM5", "a", "b"}},
      {"", {}},
      {"   \t ", {}},
      {"  a  ,  b  ", {"a", "b"}},
      // An unquoted field ends at a blank; what follows starts the next one.
      {"COM 5,x", {"COM", "5", "x"}},
      {"\" keeps  blanks \"", {" keeps  blanks "}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"\"\"\"", {"\""}},
      {"\"\"", {""}},
      {"\"no closing quote, at all", {"no closing quote, at all"}},
      {"\"ends on a doubled quote\"\"", {"ends on a doubled quote\""}},
      // Reading goes on straight after a closing quote.
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"ab\"cd\",e", {"ab\"cd\"", "e"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {",", {"", ""}},
      {"a,,b", {"a", "", "b"}},
      {"a,\"\",b", {"a", "", "b"}},
      {"a,b\0,c"s, {"a", "b"}},
      {"\"a\0b\",c"s, {"a"}},
      {"\0a"s, {}},
      {"a\x01"
       "b\x1F"
       "c",
       {"a", "b", "c"}},
      {"\"a\x01\tb\"", {"a\x01\tb"}},
      {"\x7F,\xC3\xA9t\xC3\xA9", {"\x7F", "\xC3\xA9t\xC3\xA9"}},
      // A description holding a quote, as an unescaped row carries it.
      {"COM9 , \"Zelvor Serial Port\"\" , \"\"\"", {"COM9", "Zelvor Serial Port\" , \""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(SplitCommaText(c.text), c.fields);
  }
}

}  // namespace
}  // namespace zelvor
