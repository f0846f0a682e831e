#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "job/WriteJob.h"
#include "tests/support/EngineRig.h"
#include "tests/support/Examples.h"
#include "ui/cli/JsonEvents.h"

namespace zelvor::cli {
namespace {

using namespace std::chrono_literals;
using Positions = std::vector<std::uint32_t>;

// The raw text of a member of a one-line object written by the view; the
// view writes no nested object except the frame counts, looked up by path.
std::string Member(const std::string& line, const std::string& name) {
  std::smatch match;
  // The three alternatives are a quoted string, an object without nesting, and a bare number or
  // word up to the next comma or brace. A string ends at its first quote, so a value holding an
  // escaped quote would come back cut short. The name goes into the pattern as it is and must hold
  // no regex characters.
  const std::regex pattern("\"" + name + "\":(\"[^\"]*\"|\\{[^}]*\\}|[^,}]*)");
  // A string value keeps its quotes, which is why callers compare with "\"code\"". A missing
  // member gives an empty text.
  return std::regex_search(line, match, pattern) ? match[1].str() : "";
}

bool IsType(const std::string& line, const std::string& type) {
  return Member(line, "type") == "\"" + type + "\"";
}

// A view on a sink that keeps its lines, on a clock that moves only when
// told.
struct ViewUnderTest {
  // The members are initialized in this order and view is built on sink, so sink must stay above
  // it. The sink and the clock both capture this, so the object must not be copied or moved once
  // made.
  std::vector<std::string> lines;
  JsonLineSink sink{[this](const std::string& line) { lines.push_back(line); }};
  std::chrono::steady_clock::time_point now{};
  JsonEventView view;

  explicit ViewUnderTest(std::string port = "")
      : view(sink, std::move(port), [this] { return now; }) {}

  std::vector<std::string> Of(const std::string& type) const {
    std::vector<std::string> found;
    for (const auto& line : lines) {
      if (IsType(line, type)) found.push_back(line);
    }
    return found;
  }
  Positions ProgressPositions() const {
    Positions positions;
    // std::stoul throws if a progress line has no position, so a malformed line fails the test
    // instead of passing unseen.
    for (const auto& line : Of("progress"))
      positions.push_back(std::stoul(Member(line, "position")));
    return positions;
  }
};

TEST(JsonEventViewTest, ProgressAtMostEveryPerCentOr100MsAndTheLastPositionAlways) {
  struct Case {
    const char* name;
    std::uint32_t maximum;
    std::uint32_t steps;
    std::chrono::milliseconds perStep;
    Positions expected;
  } cases[] = {
      {"clock standing still: a line per whole per cent", 1000, 1000, 0ms,
       [] {
         Positions every10;
         for (std::uint32_t p = 10; p <= 1000; p += 10) every10.push_back(p);
         return every10;
       }()},
      {"per cent barely moving: a line per 100 ms, then the last position",
       100000,
       550,
       1ms,
       {100, 200, 300, 400, 500, 550}},
      {"too little for either: the last position only", 1000, 5, 0ms, {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewUnderTest t;
    t.view.SetStatusText("Writing Program to Zelvor Board");
    t.view.PhaseChanged(WritePhase::Code);
    t.view.SetGaugeMax(c.maximum);
    for (std::uint32_t p = 1; p <= c.steps; ++p) {
      // The clock moves before the position is set, so position p is reported at p milliseconds,
      // which puts the timed lines at exactly 100, 200 and so on.
      t.now += c.perStep;
      t.view.SetGaugeProgress(p);
    }
    t.view.SetStatusText("Program Written Successfully");
    EXPECT_EQ(t.ProgressPositions(), c.expected);
    // The phase's last position comes before the text that ended the phase.
    ASSERT_GE(t.lines.size(), 2u);
    // The closing status text is the last line, so the held-back position must be the one before
    // it.
    EXPECT_TRUE(IsType(t.lines[t.lines.size() - 2], "progress"));
    for (const auto& line : t.Of("progress")) {
      EXPECT_EQ(Member(line, "phase"), "\"code\"");
      EXPECT_EQ(Member(line, "maximum"), std::to_string(c.maximum));
    }
  }
}

TEST(JsonEventViewTest, ProgressBelongsToItsPhaseGrowsAndStaysWithinTheGauge) {
  ViewUnderTest t;
  // The gauge is reset before any phase: no progress to tell of.
  t.view.SetStatusText("Scanning HEX File");
  t.view.SetGaugeProgress(0);
  t.view.SetStatusText("Writing Program to Zelvor Board");
  // The phase is announced after the status text and before the gauge is set, so the positions
  // that follow are told under the right phase.
  t.view.PhaseChanged(WritePhase::Code);
  t.view.SetGaugeMax(0x7F78);
  t.view.SetGaugeProgress(0x7F78);
  t.view.SetStatusText("Programming Eeprom Memory");
  t.view.PhaseChanged(WritePhase::Eeprom);
  t.view.SetGaugeMax(255);
  // The loop runs one past the maximum of 255, so the last step must be held at 255 and not give a
  // percentage above 100.
  for (std::uint32_t e = 1; e <= 256; ++e) {
    t.now += 3ms;
    t.view.SetGaugeProgress(e);
    // A position behind the one shown is no step back.
    t.view.SetGaugeProgress(e / 2);
  }
  // A successful write fills the gauge to the code image's end.
  t.view.SetGaugeProgress(0x7F78);
  t.view.SetStatusText("Program Written Successfully");

  const auto progress = t.Of("progress");
  ASSERT_GE(progress.size(), 3u);
  // A single jump to the maximum gives the code phase one line at 100 per cent; the loop below
  // requires that all later lines belong to the EEPROM phase.
  EXPECT_EQ(Member(progress.front(), "phase"), "\"code\"");
  EXPECT_EQ(Member(progress.front(), "percent"), "100");
  std::uint32_t last = 0;
  for (std::size_t i = 1; i < progress.size(); ++i) {
    SCOPED_TRACE(progress[i]);
    EXPECT_EQ(Member(progress[i], "phase"), "\"eeprom\"");
    const auto position = std::stoul(Member(progress[i], "position"));
    const auto percent = std::stoul(Member(progress[i], "percent"));
    // Strictly greater, so a repeated position fails as well as one that goes backwards. It also
    // rules out a first EEPROM line at position 0.
    EXPECT_GT(position, last);
    EXPECT_LE(position, 255u);
    EXPECT_LE(percent, 100u);
    last = position;
  }
  EXPECT_EQ(Member(progress.back(), "position"), "255");
  EXPECT_EQ(Member(progress.back(), "percent"), "100");
}

TEST(JsonEventViewTest, EveryObjectNamesThePortOnceKnown) {
  // No port is given at the start, so the first line must lack the member and the lines from
  // PortFound on must carry it.
  ViewUnderTest t;
  t.view.SetStatusText("Searching for Zelvor Serial Port");
  t.view.PortFound("COM5");
  t.view.Remark("warning", "4 byte(s) at 0x300000 will not be sent");
  t.view.OutcomeShowing(WriteCause::PortOpen);
  t.view.SetStatusText("Problem Opening Port COM5");
  t.view.SetStatusReason("Access is denied.");
  // The result's own reason is left unset. The reason expected in the last line is the one the
  // view kept from SetStatusReason.
  WriteResult result;
  result.cause = WriteCause::PortOpen;
  result.text = "Problem Opening Port COM5";
  result.elapsed = 1500ms;
  t.view.Result(result, ExitStatusFor(result.cause));

  // Seven calls give six lines, since announcing an outcome and showing its text together make
  // one. That line, at index 3, is not compared.
  ASSERT_EQ(t.lines.size(), 6u);
  EXPECT_EQ(t.lines[0], "{\"type\":\"status\",\"text\":\"Searching for Zelvor Serial Port\"}\n");
  EXPECT_EQ(t.lines[1], "{\"type\":\"port\",\"port\":\"COM5\"}\n");
  EXPECT_EQ(t.lines[2],
            "{\"type\":\"warning\",\"port\":\"COM5\",\"text\":\"4 byte(s) at 0x300000 will not be "
            "sent\"}\n");
  EXPECT_EQ(t.lines[4], "{\"type\":\"reason\",\"port\":\"COM5\",\"text\":\"Access is denied.\"}\n");
  EXPECT_EQ(t.lines[5],
            "{\"type\":\"result\",\"port\":\"COM5\",\"success\":false,"
            "\"failure\":\"Problem Opening Port COM5\",\"reason\":\"Access is denied.\","
            "\"exit_status\":4,\"outcome\":\"port\",\"seconds\":1.500,"
            "\"frames_sent\":{\"code\":0,\"eeprom\":0},"
            "\"frames_acknowledged\":{\"code\":0,\"eeprom\":0}}\n");
}

// A board that never answered within the limit: the result says it timed
// out, not that the user cancelled, though the engine's text is the cancel.
TEST(JsonEventViewTest, AHandshakeOutOfTimeIsATimeOutNotACancel) {
  ViewUnderTest t("sim");
  sim::SimFaults faults;
  faults.neverAnswer = true;
  testing::JobRig rig(faults);
  WriteRequest request = rig.Request(testing::ExamplePath("blink.hex"));
  request.handshakeTimeout = 1500ms;
  request.observers.push_back(&t.view);
  const WriteResult result = rig.Run(std::move(request), t.view);
  ASSERT_EQ(result.cause, WriteCause::HandshakeTimedOut);
  t.view.Result(result, ExitStatus::NoBoard);
  const auto results = t.Of("result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(Member(results[0], "outcome"), "\"timed_out\"");
  EXPECT_EQ(Member(results[0], "failure"), "\"No answer from the Zelvor Board within 1.5 s\"");
  EXPECT_EQ(Member(results[0], "exit_status"), "5");
}

TEST(JsonEventViewTest, TextsAreEscaped) {
  // A port name with a quote in it shows that the port is escaped just as the text is.
  ViewUnderTest t("COM\"7");
  t.view.SetStatusText("Problem Opening Port C:\\x\n");
  EXPECT_EQ(t.lines.at(0),
            "{\"type\":\"status\",\"port\":\"COM\\\"7\",\"text\":\"Problem Opening Port "
            "C:\\\\x\\n\"}\n");
}

// The whole engine against an in-process board, as `write --json` wires it.
TEST(JsonEventViewTest, ResultCountsTheFramesSentAndAcknowledged) {
  struct Case {
    const char* name;
    const char* file;
    sim::SimFaults faults;
    // Ctrl+C once this many bytes went to the board, 0 for never.
    std::size_t closeAfterBytes;
    FrameCounts sent, acknowledged;
    ExitStatus outcome;
  } cases[] = {
      {"code only", "blink.hex", {}, 0, {3, 0}, {3, 0}, ExitStatus::Written},
      {"code and EEPROM", "eeprom_config.hex", {}, 0, {5, 256}, {5, 256}, ExitStatus::Written},
      {"first code frame refused",
       "eeprom_config.hex",
       {.refuseCodeAt = 0},
       0,
       {1, 0},
       {0, 0},
       ExitStatus::FrameRefused},
      {"EEPROM frame refused",
       "eeprom_config.hex",
       {.refuseEepromAt = 0x1F},
       0,
       {5, 32},
       {5, 31},
       ExitStatus::FrameRefused},
      // The fourth EEPROM frame goes out whole and is never answered.
      {"board silent in the EEPROM phase",
       "eeprom_config.hex",
       {.silentAfterFrames = 8},
       0,
       {5, 4},
       {5, 3},
       ExitStatus::FrameRefused},
      // Ctrl+C closes the port inside the second frame: the rest of it never
      // goes out.
      {"closed inside a code frame",
       "eeprom_config.hex",
       {},
       1 + 69 + 10,
       {1, 0},
       {1, 0},
       ExitStatus::FrameRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewUnderTest t("COM5");
    testing::JobRig rig(c.faults);
    WriteRequest request = rig.Request(testing::ExamplePath(c.file));
    request.observers.push_back(&t.view);
    const WriteResult written = rig.Run(std::move(request), t.view, [&] {
      return c.closeAfterBytes != 0 && rig.line->sent.size() >= c.closeAfterBytes;
    });
    t.view.Result(written, ExitStatusFor(written.cause));
    const auto& line = rig.line;

    const std::string& result = t.lines.back();
    EXPECT_TRUE(IsType(result, "result")) << result;
    EXPECT_EQ(Member(result, "exit_status"), std::to_string(ExitCode(c.outcome)));
    EXPECT_EQ(Member(result, "success"), c.outcome == ExitStatus::Written ? "true" : "false");
    auto counts = [](const FrameCounts& n) {
      return "{\"code\":" + std::to_string(n.code) + ",\"eeprom\":" + std::to_string(n.eeprom) +
             "}";
    };
    EXPECT_EQ(Member(result, "frames_sent"), counts(c.sent));
    EXPECT_EQ(Member(result, "frames_acknowledged"), counts(c.acknowledged));
    // What the board says it accepted.
    EXPECT_EQ(line->board.CodeFrames(), c.acknowledged.code);
    EXPECT_EQ(line->board.EepromFrames(), c.acknowledged.eeprom);
  }
}

}  // namespace
}  // namespace zelvor::cli
