#include "ui/cli/InspectCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "download/HexInspect.h"
#include "job/WriteVerdict.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::cli {
namespace {

std::string Blink() {
  std::ifstream in(std::filesystem::path(ZELVOR_EXAMPLES_DIR) / "blink.hex", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// blink.hex with its end record replaced by what follows.
std::string BlinkThen(const std::string& tail) {
  const std::string text = Blink();
  return text.substr(0, text.rfind(":00000001FF")) + tail;
}

// --strict refuses on the gate's own reading of the inspection, and the
// tool shows the warnings it words from the same inspection: the two must
// agree, or a file would be refused with nothing said why, or warned of and
// written all the same.
TEST(InspectCommandTest, WarningsAreGivenExactlyWhenStrictRefuses) {
  std::string crOnly = Blink();
  for (char& c : crOnly) {
    if (c == '\n') c = '\r';
  }
  const struct {
    const char* name;
    std::string content;
    bool warned;
    bool noted;
  } cases[] = {
      {"clean", Blink(), false, false},
      {"configuration words", BlinkThen(":020000040030CA\n:01000000FF00\n:00000001FF\n"), false,
       true},
      {"ID words", BlinkThen(":020000040020DA\n:0100000011EE\n:00000001FF\n"), false, true},
      {"bytes in the vector copy", BlinkThen(":027F3800010244\n:00000001FF\n"), true, false},
      {"CR-only line ends", crOnly, true, false},
      {"record after the end", Blink() + ":00000001FF\n", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempHexFile file(c.content);
    const HexInspection inspection = InspectHexFile(file.path());
    ASSERT_TRUE(inspection.Writable());
    EXPECT_EQ(!InspectionWarnings(inspection).empty(), c.warned);
    EXPECT_EQ(!InspectionNotes(inspection).empty(), c.noted);
    EXPECT_EQ(SentAsWritten(inspection), !c.warned);
    const WriteVerdict verdict = JudgeBeforeWrite(file.path(), true);
    EXPECT_EQ(verdict.refused,
              c.warned ? WriteVerdict::Refusal::NotSentAsWritten : WriteVerdict::Refusal::None);
    if (c.warned) {
      EXPECT_EQ(StrictRefusalText(verdict, "f.hex"),
                "the write would not send f.hex as written ('zelvor inspect' tells more)");
    }
  }
}

}  // namespace
}  // namespace zelvor::cli
