/*
 * Tests the trace of a download's serial traffic at three levels. Hand-built entries go through
 * TrafficAnnotator and are compared by kind, byte and annotation; single entries go through
 * FormatTraceEntry and are compared as text. A whole write to the simulated board is then logged
 * through a decorated port, and ReadTrace turns the log back into bytes and events to set against
 * the simulated line's own record. An annotation can depend on later bytes, so the annotator is
 * fed with Take, emptied with TakeSettled, and finished with Settle and a last TakeSettled.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineRig.h"
#include "tests/support/Examples.h"
#include "ui/cli/TracingSerialPort.h"
#include "ui/cli/TrafficAnnotator.h"

namespace zelvor::cli {
namespace {

using Kind = TraceEntry::Kind;

TraceEntry Sent(std::uint8_t byte) { return {Kind::Sent, byte}; }
TraceEntry Received(std::uint8_t byte) { return {Kind::Received, byte}; }
TraceEntry TimedOut() { return {Kind::TimedOut}; }

// The handshake a download opens with once the board has answered.
const std::vector<TraceEntry> Woken = {Sent(HandshakeByte), Received(0x11), Received('K')};

// Builds a frame as the trace shows it: three address bytes, highest first, the data length, the
// data and a checksum. Address 0x7F38 becomes 00 7F 38. The length has one byte, so data must not
// exceed 255 bytes.
std::vector<TraceEntry> CodeFrame(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
      static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(data.size())};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  bytes.push_back(FrameChecksum(sum));
  std::vector<TraceEntry> entries;
  for (std::uint8_t b : bytes) entries.push_back(Sent(b));
  return entries;
}

std::vector<TraceEntry> Joined(std::initializer_list<std::vector<TraceEntry>> parts) {
  std::vector<TraceEntry> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(TrafficAnnotatorTest, NamesHandshakesFramesAnswersAndTimeOuts) {
  // Data that looks like a handshake byte, a marker and a checksum's place.
  std::vector<std::uint8_t> data(CodeFrameLength, 0xFF);
  data[0] = HandshakeByte;
  data[1] = EepromFrameMarker;
  data[2] = 'K';
  // Four header bytes, the data and one checksum byte. After Woken's three entries a frame starts
  // at index 3 and its answer is at 3 + codeFrameBytes; a second frame starts one later, at 4 +
  // codeFrameBytes.
  const std::size_t codeFrameBytes = 4 + data.size() + 1;

  struct Case {
    const char* name;
    std::vector<TraceEntry> entries;
    // Index of the entry and its annotation; every other entry has none.
    std::vector<std::pair<std::size_t, std::string>> annotations;
  } cases[] = {
      {"handshake with zero answers and a time-out",
       {Sent(HandshakeByte), Received(0x00), Sent(HandshakeByte), TimedOut(), Sent(HandshakeByte),
        Received(0x11), Received('K')},
       {{0, "handshake"},
        {1, "answer"},
        {2, "handshake"},
        {3, "time-out"},
        {4, "handshake"},
        {5, "answer"},
        {6, "answer K"}}},
      {"code frame",
       Joined({Woken, CodeFrame(0x7F38, data), {Received('K')}}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer K"},
        {3, "code frame at $7F38"},
        {3 + codeFrameBytes - 1, "checksum"},
        {3 + codeFrameBytes, "answer K"}}},
      {"EEPROM frame",
       Joined({Woken,
               {Sent(EepromFrameMarker), Sent(200), Sent(0x5A), Sent(0x00), Sent(0x9E),
                Received('K')}}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer K"},
        {3, "EEPROM frame at offset 200"},
        {7, "checksum"},
        {8, "answer K"}}},
      {"refused frame, then one never answered",
       Joined({Woken,
               CodeFrame(0x0040, data),
               {Received('N')},
               CodeFrame(0x0080, data),
               {TimedOut()}}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer K"},
        {3, "code frame at $0040"},
        {3 + codeFrameBytes - 1, "checksum"},
        {3 + codeFrameBytes, "answer N, frame refused"},
        {4 + codeFrameBytes, "code frame at $0080"},
        {4 + 2 * codeFrameBytes - 1, "checksum"},
        {4 + 2 * codeFrameBytes, "time-out, the frame was not answered"}}},
      {"frame cut short before its address is complete",
       Joined({Woken, {Sent(0x00), Sent(0x01)}}),
       {{0, "handshake"}, {1, "answer"}, {2, "answer K"}, {3, "code frame, cut short"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficAnnotator annotator;
    std::vector<TraceEntry> out;
    for (const TraceEntry& entry : c.entries) {
      // Take may hold an entry back: the name of a code frame sits on its first byte but needs the
      // address from the first three.
      annotator.Take(entry);
      for (TraceEntry& settled : annotator.TakeSettled()) out.push_back(std::move(settled));
    }
    // Ends the trace, so that entries still waiting come out; the case that is cut short has
    // nothing after its two address bytes to release them.
    annotator.Settle();
    for (TraceEntry& settled : annotator.TakeSettled()) out.push_back(std::move(settled));

    ASSERT_EQ(out.size(), c.entries.size());
    // Entries without a listed annotation expect an empty one, which also catches a handshake or
    // marker value in the data being named by mistake.
    std::vector<std::string> expected(c.entries.size());
    for (const auto& [index, text] : c.annotations) expected[index] = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Held entries come out in the order they went in.
      EXPECT_EQ(out[i].kind, c.entries[i].kind) << "entry " << i;
      EXPECT_EQ(out[i].byte, c.entries[i].byte) << "entry " << i;
      EXPECT_EQ(out[i].annotation, expected[i]) << "entry " << i;
    }
  }
}

TEST(TrafficAnnotatorTest, FormatsOneLinePerEntry) {
  // The time is right-aligned in ten columns, six spaces before 1520, and the byte has two
  // upper-case hex digits.
  TraceEntry handshake{Kind::Sent, HandshakeByte, std::chrono::microseconds{1520}};
  handshake.annotation = "handshake";
  EXPECT_EQ(FormatTraceEntry(handshake), "      1520 -> C1  handshake\n");
  EXPECT_EQ(FormatTraceEntry({Kind::Received, 0x0A, std::chrono::microseconds{7}}),
            "         7 <- 0A\n");
  EXPECT_EQ(FormatTraceEntry({Kind::TimedOut, 0, std::chrono::microseconds{200000}}),
            "    200000 <- --\n");
  TraceEntry unsent{Kind::Sent, 0x00, std::chrono::microseconds{3}};
  unsent.failure = "the port is closed";
  EXPECT_EQ(FormatTraceEntry(unsent), "         3 -> 00  (not sent: the port is closed)\n");
}

struct TracedLine {
  std::vector<std::uint8_t> sent;
  std::vector<std::uint8_t> received;
  std::vector<std::string> events;
  // The lines that are no entry: the columns' heading.
  std::vector<std::string> headings;
};

// The bytes and events of a trace file, read back as a script would read them.
TracedLine ReadTrace(const std::filesystem::path& path) {
  TracedLine traced;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string time, direction, byte;
    fields >> time >> direction;
    // A line whose first word is not a number counts as a heading; an empty line does too, as the
    // failed extraction leaves time empty.
    if (time.empty() || time.find_first_not_of("0123456789") != std::string::npos) {
      traced.headings.push_back(line);
      continue;
    }
    if (direction == "->" || direction == "<-") {
      fields >> byte;
      if (byte == "--") continue;
      (direction == "->" ? traced.sent : traced.received)
          .push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    } else {
      traced.events.push_back(direction);
    }
  }
  return traced;
}

TEST(TracingSerialPortTest, TracesExactlyWhatCrossedTheLine) {
  // The old text would be read back as a second heading, so the check for one heading also proves
  // that TraceLog replaces the file's contents.
  testing::TempHexFile logFile("left over from an earlier run\n");
  std::shared_ptr<sim::SimLine> line;
  {
    // The log is declared before the rig and so destroyed after it: whatever the rig still logs
    // while it ends finds the log alive, and both are gone before the file is read.
    TraceLog log(logFile.path());
    ASSERT_FALSE(log.Failed());
    testing::JobRig rig(sim::SimFaults{.zeroAnswers = 2});
    line = rig.line;
    WriteRequest request = rig.Request(testing::ExamplePath("eeprom_config.hex"));
    request.decorators.push_back(TracedPorts(log));
    ASSERT_EQ(rig.Run(std::move(request)).cause, WriteCause::Written);
  }
  const TracedLine traced = ReadTrace(logFile.path());

  EXPECT_EQ(traced.sent, line->sent);
  // Two zero answers from the fault, the handshake's two bytes, then one acknowledgement for each
  // frame: 3 code and 2 EEPROM frames would make 4 + 5 = 9 answers.
  std::vector<std::uint8_t> answers = {0x00, 0x00, sim::SimBoard::HandshakeAnswer, Acknowledge};
  answers.resize(answers.size() + line->board.CodeFrames() + line->board.EepromFrames(),
                 Acknowledge);
  EXPECT_EQ(traced.received, answers);
  ASSERT_FALSE(traced.events.empty());
  // One heading, naming the time's unit, before the port's first event.
  ASSERT_EQ(traced.headings.size(), 1u);
  EXPECT_NE(traced.headings.front().find("time us"), std::string::npos);
  EXPECT_EQ(traced.events.front(), "open");
  EXPECT_EQ(traced.events.back(), "close");
}

TEST(TraceLogTest, FileThatCannotBeCreatedFails) {
  testing::TempHexFile somewhere("");
  // The missing folder makes the file impossible to create; the constructor reports this through
  // Failed and a reason, and neither throws nor creates the folder.
  TraceLog log(somewhere.folder() / "no such folder" / "trace.log");
  EXPECT_TRUE(log.Failed());
  EXPECT_FALSE(log.FailureReason().empty());
}

}  // namespace
}  // namespace zelvor::cli
