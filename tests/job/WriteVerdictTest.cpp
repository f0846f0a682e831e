#include "job/WriteVerdict.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "download/HexReader.h"
#include "tests/support/TempHexFile.h"

namespace zelvor {
namespace {

std::string Example(const char* name) {
  std::ifstream in(std::filesystem::path(ZELVOR_EXAMPLES_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// blink.hex with its end record replaced by what follows.
std::string BlinkThen(const std::string& tail) {
  std::string text = Example("blink.hex");
  return text.substr(0, text.rfind(":00000001FF")) + tail;
}

// The gate with and without --strict, on files a write sends as written, on
// files it would send otherwise, and on files it would refuse itself: a
// refused file is never handed on to be written, an accepted one always is,
// and the reason for a failure to come is there whether refused or not.
TEST(WriteVerdictTest, StrictRefusesWhatTheWriteWouldNotSendAsWritten) {
  using Refusal = WriteVerdict::Refusal;
  const std::string blink = Example("blink.hex");
  ASSERT_FALSE(blink.empty());
  std::string badChecksum = blink;
  badChecksum.replace(badChecksum.find(":0400000010EF00F00D"), 19, ":0400000010EF00F00E");
  const struct {
    const char* name;
    std::optional<std::string> content;  // none: no such file
    bool sentAsWritten;
    Refusal strictRefusal;
    std::optional<WriteCause> failure;
    std::string reason;
  } cases[] = {
      {"clean", blink, true, Refusal::None, {}, ""},
      {"configuration words only",
       BlinkThen(":020000040030CA\n:01000000FF00\n:00000001FF\n"),
       true,
       Refusal::None,
       {},
       ""},
      {"wrong checksum", badChecksum, false, Refusal::NotSentAsWritten, {}, ""},
      {"record after the end", blink + ":00000001FF\n", false, Refusal::NotSentAsWritten, {}, ""},
      {"no start code", "hello\n", false, Refusal::Unwritable, WriteCause::FileMalformed,
       "at line 1"},
      {"empty", "", false, Refusal::Unwritable, WriteCause::FileMalformed,
       HexCheckReason(HexCheck::EmptyFile)},
      {"missing", std::nullopt, false, Refusal::Unwritable, WriteCause::FileUnreadable, ""},
  };
  for (const auto& c : cases) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (strict ? " with --strict" : ""));
      const testing::TempHexFile file(c.content.value_or(""));
      const std::filesystem::path path =
          c.content ? file.path() : file.folder() / "no-such-file.hex";
      const WriteVerdict verdict = JudgeBeforeWrite(path, strict);

      const Refusal expected = strict ? c.strictRefusal : Refusal::None;
      EXPECT_EQ(verdict.refused, expected);
      EXPECT_EQ(verdict.file != nullptr, expected == Refusal::None);
      ASSERT_TRUE(verdict.inspection.has_value());
      EXPECT_EQ(verdict.inspection->Writable(), !c.failure.has_value());
      if (verdict.inspection->Writable()) {
        EXPECT_EQ(SentAsWritten(*verdict.inspection), c.sentAsWritten);
      }
      ASSERT_EQ(verdict.fileReason.has_value(), c.failure.has_value());
      if (!c.failure) continue;
      EXPECT_EQ(verdict.fileReason->cause, *c.failure);
      // The system's own words for a missing file differ between systems.
      if (!c.reason.empty()) {
        EXPECT_EQ(verdict.fileReason->text, c.reason);
      }
      EXPECT_FALSE(verdict.fileReason->text.empty());
      const WriteResult refused = verdict.RefusedResult();
      EXPECT_EQ(refused.cause, *c.failure);
      EXPECT_EQ(refused.text, verdict.fileReason->status);
      EXPECT_EQ(refused.reason, verdict.fileReason->text);
    }
  }
}

}  // namespace
}  // namespace zelvor
