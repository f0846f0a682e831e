/*
 * Checks how the serial traffic of a download is split into frames, and where code frames start in
 * a memory image. Traffic is a list of crossings: the table cases build it from the frame helpers,
 * while the engine case records it from a port wrapped around the simulated board. Either way the
 * crossings go in order through one FrameDecoder per run, and its events are compared as words or
 * counted against the engine's images and the board's own counts. The last test needs no traffic:
 * it fills single cells of an empty image and asks for the next start.
 */
#include "download/FrameCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/EngineRig.h"
#include "tests/support/Examples.h"

namespace zelvor::testing {
namespace {

// One byte that crossed the line, or a read that gave none.
struct Crossing {
  enum Kind { Sent, Received, Nothing } kind = Nothing;
  // Has a meaning only for Sent and Received; TimeOut leaves it at 0 and Decode does not read it
  // for Nothing.
  std::uint8_t byte = 0;
};
Crossing Out(std::uint8_t byte) { return {Crossing::Sent, byte}; }
Crossing In(std::uint8_t byte) { return {Crossing::Received, byte}; }
Crossing TimeOut() { return {Crossing::Nothing}; }

using Traffic = std::vector<Crossing>;

// The parts are laid end to end, so a crossing's index is the summed length of the parts before it
// plus its place in its own part. The expected events of the decoder cases are indexed that way: 3
// + 2 is the third byte after the three crossings of Woken.
Traffic Joined(std::initializer_list<Traffic> parts) {
  Traffic all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The start of every download once the board has answered.
const Traffic Woken = {Out(HandshakeByte), In(0x11), In('K')};

// Takes the bytes by value because the checksum is appended to them. The sum wraps at 8 bits and
// covers address, length and data alike, so callers pass everything but the checksum.
Traffic Frame(std::vector<std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  bytes.push_back(FrameChecksum(sum));
  Traffic traffic;
  for (std::uint8_t b : bytes) traffic.push_back(Out(b));
  return traffic;
}

// Layout: three address bytes, highest first, one length byte, the data, then the checksum from
// Frame. Four data bytes thus make 3 + 1 + 4 + 1 = 9 crossings, the 9 used in the length case
// below. The length is cut to 8 bits, so data must stay under 256 bytes for it to be true.
Traffic CodeFrame(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
      static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(data.size())};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return Frame(std::move(bytes));
}

// The marker stands where a code frame has its highest address byte, which is how the two kinds
// are told apart. With the checksum the frame is five bytes long, whatever the value.
Traffic EepromFrame(std::uint8_t offset, std::uint8_t value) {
  return Frame({EepromFrameMarker, offset, value, 0x00});
}

// The decoder keeps state between calls, so crossings must be handed over one by one in the order
// they happened. A read without a byte is passed on too, since it closes the wait for an answer.
WireEvent Decode(FrameDecoder& decoder, const Crossing& crossing) {
  switch (crossing.kind) {
    case Crossing::Sent:
      return decoder.Sent(crossing.byte);
    case Crossing::Received:
      return decoder.Received(crossing.byte);
    case Crossing::Nothing:
      break;
  }
  return decoder.ReadNothing();
}

// An event in words, every field that matters to its kind included.
std::string Describe(const WireEvent& event) {
  const std::string frame = event.frame == FrameKind::Eeprom ? "EEPROM" : "code";
  switch (event.kind) {
    // Empty text stands for no event, which lets the decoder test leave uneventful crossings out
    // of its tables.
    case WireEvent::Kind::None:
      return "";
    case WireEvent::Kind::Handshake:
      return "handshake";
    case WireEvent::Kind::FrameStart: {
      // Room enough for a 32-bit value in either format: at most ten characters and the
      // terminating null.
      char address[16];
      std::snprintf(address, sizeof address, event.frame == FrameKind::Eeprom ? "%u" : "0x%04X",
                    static_cast<unsigned>(event.address));
      return frame + " frame at " + address + " (" + std::to_string(event.headerBytes) +
             " header bytes)";
    }
    case WireEvent::Kind::Checksum:
      return frame + " checksum";
    case WireEvent::Kind::Answer:
      return std::string("answer") + (event.answersFrame ? " to the frame" : "") +
             (event.acknowledged ? ", acknowledged" : "");
    case WireEvent::Kind::NoAnswer:
      return std::string("no answer") + (event.answersFrame ? " to the frame" : "");
  }
  return "?";
}

TEST(FrameDecoderTest, ReadsTheTrafficAsTheBoardDoes) {
  // Data that looks like a handshake byte, a marker and an answer.
  std::vector<std::uint8_t> data(CodeFrameLength, 0xFF);
  // These three values would each mean something outside a frame. Inside the data they must yield
  // no event, so the decoder has to go by position in the frame and not by value.
  data[0] = HandshakeByte;
  data[1] = EepromFrameMarker;
  data[2] = Acknowledge;
  const std::size_t codeFrame = CodeFrameBytes;

  struct Case {
    const char* name;
    Traffic traffic;
    // Index of the crossing and its event; every other crossing is no event.
    std::vector<std::pair<std::size_t, std::string>> events;
    // The last three fields are the decoder's state after the whole traffic, not after a single
    // event. A header counts as complete when no frame is open, so only the case cut off after two
    // address bytes expects false.
    bool boardAnswered;
    bool inFrame;
    bool headerComplete;
  } cases[] = {
      {"handshake with zero answers and a time-out",
       {Out(HandshakeByte), In(0x00), Out(HandshakeByte), TimeOut(), Out(HandshakeByte), In(0x11),
        In('K')},
       {{0, "handshake"},
        {1, "answer"},
        {2, "handshake"},
        {3, "no answer"},
        {4, "handshake"},
        {5, "answer"},
        {6, "answer"}},
       true,
       false,
       true},
      {"before the board answers, only the handshake byte is one",
       {Out(0x00), Out(EepromFrameMarker), Out(HandshakeByte), In(0x00)},
       {{2, "handshake"}, {3, "answer"}},
       false,
       false,
       true},
      {"code frame, acknowledged",
       Joined({Woken, CodeFrame(0x7F38, data), {In('K')}}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer"},
        {3 + 2, "code frame at 0x7F38 (3 header bytes)"},
        {3 + codeFrame - 1, "code checksum"},
        {3 + codeFrame, "answer to the frame, acknowledged"}},
       true,
       false,
       true},
      {"EEPROM frame, acknowledged",
       Joined({Woken, EepromFrame(200, 0x5A), {In('K')}}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer"},
        {3 + 1, "EEPROM frame at 200 (2 header bytes)"},
        {3 + EepromFrameBytes - 1, "EEPROM checksum"},
        {3 + EepromFrameBytes, "answer to the frame, acknowledged"}},
       true,
       false,
       true},
      {"refused frame, one never answered, then an answer too late",
       Joined({Woken,
               CodeFrame(0x0040, data),
               {In('N')},
               CodeFrame(0x0080, data),
               {TimeOut()},
               {In('K')}}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer"},
        {3 + 2, "code frame at 0x0040 (3 header bytes)"},
        {3 + codeFrame - 1, "code checksum"},
        {3 + codeFrame, "answer to the frame"},
        {4 + codeFrame + 2, "code frame at 0x0080 (3 header bytes)"},
        {4 + 2 * codeFrame - 1, "code checksum"},
        {4 + 2 * codeFrame, "no answer to the frame"},
        {5 + 2 * codeFrame, "answer"}},
       true,
       false,
       true},
      {"the length byte sets a code frame's size",
       Joined({Woken, CodeFrame(0x0100, {1, 2, 3, 4}), EepromFrame(0, 0xAB)}),
       {{0, "handshake"},
        {1, "answer"},
        {2, "answer"},
        {3 + 2, "code frame at 0x0100 (3 header bytes)"},
        {3 + 9 - 1, "code checksum"},
        {3 + 9 + 1, "EEPROM frame at 0 (2 header bytes)"},
        {3 + 9 + EepromFrameBytes - 1, "EEPROM checksum"}},
       true,
       false,
       true},
      {"frame cut short before its address is complete",
       Joined({Woken, {Out(0x00), Out(0x01)}}),
       {{0, "handshake"}, {1, "answer"}, {2, "answer"}},
       true,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected(c.traffic.size());
    // Uses at() so that a wrong index in a table throws and fails the test instead of writing past
    // the vector.
    for (const auto& [index, text] : c.events) expected.at(index) = text;
    // A fresh decoder for each case, because whether the board has answered changes how later
    // bytes are read.
    FrameDecoder decoder;
    std::vector<std::string> decoded;
    for (const Crossing& crossing : c.traffic)
      decoded.push_back(Describe(Decode(decoder, crossing)));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(decoded[i], expected[i]) << "crossing " << i;
    }
    EXPECT_EQ(decoder.BoardAnswered(), c.boardAnswered);
    EXPECT_EQ(decoder.InFrame(), c.inFrame);
    EXPECT_EQ(decoder.HeaderComplete(), c.headerComplete);
  }
}

// Keeps what crossed the line, in order, as the board's bootloader saw it.
class TrafficRecorder final : public platform::ForwardingSerialPort {
 public:
  // Only a reference to the list is kept, so the list must outlive the port.
  TrafficRecorder(std::unique_ptr<platform::SerialPort> inner, Traffic& traffic)
      : ForwardingSerialPort(std::move(inner)), traffic_(traffic) {}
  bool WriteByte(std::uint8_t byte) override {
    const bool sent = inner().WriteByte(byte);
    // Recorded after the inner write and only when it succeeded; a byte that never left would
    // shift every later byte of its frame.
    if (sent) traffic_.push_back(Out(byte));
    return sent;
  }
  std::optional<std::uint8_t> ReadByte() override {
    const auto byte = inner().ReadByte();
    // A read that gives nothing is recorded as well, so the decoder sees the same time-outs as the
    // engine.
    traffic_.push_back(byte ? In(*byte) : TimeOut());
    return byte;
  }

 private:
  Traffic& traffic_;
};

// The frames the engine sends start where CodeFrameStarts says, which the
// inspection of a file and the benchmarks rely on.
TEST(FrameDecoderTest, CodeFrameStartsAreWhereTheEngineSendsItsFrames) {
  struct Case {
    const char* example;
    // A file with EEPROM records gets every offset sent, in order.
    std::size_t eepromFrames;
  } cases[] = {
      {"blink.hex", 0},
      {"control_bytes.hex", EepromCellsSent},
      {"eeprom_config.hex", EepromCellsSent},
  };
  for (const auto& [example, eepromFrames] : cases) {
    SCOPED_TRACE(example);
    EngineRig rig(sim::SimFaults{.zeroAnswers = 2});
    Traffic traffic;
    // Must be set before the write starts, as the write opens its port through it. The recorder
    // sits outside the simulated port and both rig and traffic are captured by reference, so they
    // have to live through the click.
    rig.createPort = [&] {
      return std::make_unique<TrafficRecorder>(std::make_unique<sim::SimSerialPort>(rig.line),
                                               traffic);
    };
    rig.frm.btnWriteClick(ExamplePath(example), "COM5");
    ASSERT_TRUE(rig.frm.mblnDownloadSuccessful) << rig.view.status;

    FrameDecoder decoder;
    std::vector<std::uint32_t> codeStarts;
    std::vector<std::uint32_t> eepromOffsets;
    std::size_t checksums = 0;
    std::size_t acknowledged = 0;
    for (const Crossing& crossing : traffic) {
      const WireEvent event = Decode(decoder, crossing);
      if (event.kind == WireEvent::Kind::FrameStart) {
        if (event.frame == FrameKind::Code) {
          codeStarts.push_back(event.address);
        } else {
          eepromOffsets.push_back(event.address);
        }
      }
      if (event.kind == WireEvent::Kind::Checksum) ++checksums;
      if (event.kind == WireEvent::Kind::Answer && event.acknowledged) ++acknowledged;
    }
    // Three views of one download are compared: the starts decoded from the line, those computed
    // from the images, and the number the board counted.
    EXPECT_EQ(codeStarts, CodeFrameStarts(rig.frm.images));
    EXPECT_EQ(codeStarts.size(), rig.line->board.CodeFrames());
    ASSERT_EQ(eepromOffsets.size(), eepromFrames);
    // With the count checked first, each offset equalling its index proves that all offsets from 0
    // were sent once and in order.
    for (std::size_t e = 0; e < eepromOffsets.size(); ++e) EXPECT_EQ(eepromOffsets[e], e);
    EXPECT_EQ(eepromOffsets.size(), rig.line->board.EepromFrames());
    // A start is reported when the address is complete and a checksum only at the frame's last
    // byte, so a frame broken off midway would leave the two counts unequal.
    EXPECT_EQ(checksums, codeStarts.size() + eepromOffsets.size()) << "every frame was sent whole";
    EXPECT_EQ(acknowledged, checksums) << "and answered with K";
  }
}

// Runs of untouched cells are passed over in blocks; the start found must be
// the first filled cell all the same, wherever the search begins and whatever
// empty value the cells before it hold.
TEST(FrameCodecTest, NextCodeFrameStartIsTheFirstFilledCellFromWhereItLooks) {
  struct Case {
    const char* name;
    // Cells below this are ignored even when filled: from 200, the filled cell 199 is passed by
    // and 4000 is found.
    std::uint32_t from;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> cells;
    // Empty when no cell up to 0x7F38 is filled; a value at 0x7F39 alone does not count.
    std::optional<std::uint32_t> start;
  } cases[] = {
      {"nothing filled", 0, {}, std::nullopt},
      {"last cell of the first block", 0, {{63, 0x00}}, 63},
      {"just past a block, looking from an odd cell", 1, {{65, 0x12}}, 65},
      {"empty cells of another value before it", 0, {{5, 0xFF00}, {70, 0xFFFE}, {130, 0x34}}, 130},
      {"the vector copy's cell", 0x100, {{0x7F38, 0x01}}, 0x7F38},
      {"above the vector copy is never a start", 0, {{0x7F39, 0x01}}, std::nullopt},
      {"a cell behind where it looks is not seen", 200, {{199, 0x01}, {4000, 0x02}}, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every cell starts out empty and only the listed ones change. Values such as 0xFF00 and
    // 0xFFFE differ from EmptyCell but still count as empty, so with cells 5 and 70 holding them
    // the search must go on to 130.
    std::vector<std::uint16_t> code(CodeBufferSize, EmptyCell);
    for (const auto& [cell, value] : c.cells) code[cell] = value;
    EXPECT_EQ(NextCodeFrameStart(code, c.from), c.start);
  }
}

}  // namespace
}  // namespace zelvor::testing
