#include <gtest/gtest.h>

#include "download/FrameCodec.h"
#include "download/HexReader.h"
#include "download/WireModel.h"
#include "sim/PacedBoard.h"

namespace zelvor::sim {
namespace {

using namespace std::chrono_literals;
using TimePoint = PacedBoard::TimePoint;

std::vector<std::uint8_t> CodeFrame(std::uint32_t address) {
  std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(address >> 16),
                                     static_cast<std::uint8_t>(address >> 8),
                                     static_cast<std::uint8_t>(address), 0x40};
  frame.resize(68, 0x12);
  std::uint8_t sum = 0;
  for (std::uint8_t b : frame) sum = static_cast<std::uint8_t>(sum + b);
  frame.push_back(static_cast<std::uint8_t>(0x100 - sum));
  return frame;
}

class PacedBoardTest : public ::testing::Test {
 protected:
  void Write(const std::vector<std::uint8_t>& bytes, TimePoint at) {
    for (std::uint8_t b : bytes) paced.HostWrote(b, at);
  }

  SimBoard board;
  WireTimings timings;  // 115200 baud, 6 ms a code frame, 4 ms an EEPROM byte, 16 ms latency
  PacedBoard paced{board, timings};
  std::chrono::nanoseconds byte = timings.ByteTime();
  TimePoint t0 = TimePoint{} + 1s;
};

TEST_F(PacedBoardTest, AnswersCrossTheLineAndWaitForTheLatencyTimer) {
  EXPECT_EQ(byte, 86805ns);
  Write({0xC1}, t0);
  // Received after one byte time, answered with two bytes, each held back.
  const TimePoint first = t0 + 2 * byte + 16ms;
  ASSERT_EQ(paced.NextDue(), first);
  EXPECT_TRUE(paced.TakeDue(first - 1ns).empty());
  EXPECT_EQ(paced.TakeDue(first), std::vector<std::uint8_t>{SimBoard::HandshakeAnswer});
  EXPECT_EQ(paced.TakeDue(first + byte), std::vector<std::uint8_t>{'K'});
  EXPECT_FALSE(paced.NextDue());
}

TEST_F(PacedBoardTest, FramesQueueOnTheLineAndAreProgrammedBeforeTheAnswer) {
  Write({0xC1}, t0);
  paced.TakeDue(t0 + 1s);
  // A whole frame written at once still crosses the line a byte at a time.
  const TimePoint t1 = t0 + 100ms;
  Write(CodeFrame(0x40), t1);
  EXPECT_EQ(paced.NextDue(), t1 + 69 * byte + 6ms + byte + 16ms);
  paced.TakeDue(t1 + 1s);

  // An EEPROM frame with the host's pause before the checksum: the line is
  // idle while it waits.
  const TimePoint t2 = t1 + 2s;
  Write({0x40, 0x10, 0xAB, 0x00}, t2);
  Write({0x05}, t2 + 1ms);
  EXPECT_EQ(paced.NextDue(), t2 + 1ms + byte + 4ms + byte + 16ms);
  EXPECT_EQ(paced.TakeDue(t2 + 1s), std::vector<std::uint8_t>{'K'});
  EXPECT_EQ(board.Eeprom()[0x10], 0xAB);
}

TEST(WireModelTest, FrameStartsAndTheFloorOfAWrite) {
  const auto load = [](const std::string& text) {
    MemoryImages images;
    MemoryLineSource source(text);
    const bool eeprom = LoadHexLines(source, images, [] { return false; }).eepromSeen;
    images.RelocateResetVector();
    return std::pair{images, eeprom};
  };
  const auto [empty, noEeprom] = load(":00000001FF\n");
  EXPECT_EQ(CodeFrameStarts(empty), std::vector<std::uint32_t>{0});
  // Code at 0 (moved to 0x7F38) and at 0x0100: the relocated vector, 0x0100,
  // and the highest frame start there is.
  const auto [code, eeprom] =
      load(":0100000055AA\n:0101000011ED\n:0200000400F00A\n:01000000AB54\n:00000001FF\n");
  EXPECT_EQ(CodeFrameStarts(code), (std::vector<std::uint32_t>{0, 0x100, 0x7F38}));
  ASSERT_TRUE(eeprom);

  WireTimings timings;
  timings.latency = 1ms;
  const auto byte = timings.ByteTime();
  const auto handshake = 3 * byte + 1ms;
  const auto codeFrame = 70 * byte + 6ms + 1ms;
  const auto eepromFrame = 1ms + byte + 4ms + byte + 1ms;
  EXPECT_EQ(EstimateWireTime(empty, noEeprom, timings).total, 40ms + handshake + codeFrame);
  const WireEstimate both = EstimateWireTime(code, eeprom, timings);
  EXPECT_EQ(both.codeFrames, 3u);
  EXPECT_EQ(both.eepromFrames, 256u);
  EXPECT_EQ(both.total, 40ms + handshake + 3 * codeFrame + 256 * eepromFrame);
}

}  // namespace
}  // namespace zelvor::sim
