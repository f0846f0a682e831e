/*
 * Plays the host's side of the protocol against a simulated board and checks its replies, memories
 * and counters. Feed sends the bytes and gathers the answers, CodeFrame builds code frames, and
 * EEPROM frames are spelled out as five bytes. A board ignores frames until 0xC1 has brought the
 * handshake answer, so a test wakes its board before expecting a frame to be taken. Faults are
 * chosen by the switches given to the constructor, and each test builds its own boards, so none
 * carries over.
 */
#include <gtest/gtest.h>

#include "sim/BoardHost.h"
#include "sim/BoardReport.h"
#include "sim/SimBoard.h"

namespace zelvor::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Feed(SimBoard& board, const Bytes& bytes) {
  Bytes replies;
  for (std::uint8_t b : bytes) {
    for (std::uint8_t r : board.Receive(b)) replies.push_back(r);
  }
  return replies;
}

// The frame is three address bytes, high byte first, then 0x40, 64 fill bytes and a checksum that
// brings the sum of all 69 bytes to 0 modulo 256. For address 0x40 and fill 0x12 the sum is 0x500,
// so the checksum is 0x00; a bad one is one higher.
Bytes CodeFrame(std::uint32_t address, std::uint8_t fill, bool goodChecksum = true) {
  Bytes frame = {static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
                 static_cast<std::uint8_t>(address), 0x40};
  frame.resize(68, fill);
  std::uint8_t sum = 0;
  for (std::uint8_t b : frame) sum = static_cast<std::uint8_t>(sum + b);
  frame.push_back(static_cast<std::uint8_t>(0x100 - sum + (goodChecksum ? 0 : 1)));
  return frame;
}

TEST(SimBoardTest, TakesFramesOnlyAfterTheHandshake) {
  SimBoard board;
  EXPECT_TRUE(Feed(board, CodeFrame(0x40, 0x12)).empty()) << "asleep until woken";
  EXPECT_EQ(Feed(board, {0xC1}), (Bytes{SimBoard::HandshakeAnswer, 'K'}));
  EXPECT_EQ(Feed(board, CodeFrame(0x40, 0x12)), Bytes{'K'});
  EXPECT_EQ(Feed(board, CodeFrame(0x80, 0x34, false)), Bytes{'N'}) << "bad checksum";
  // An EEPROM frame: 0x40, the cell, its value, 0x00 and the checksum, here 0x40 + 0x10 + 0xAB +
  // 0x05 = 0x100.
  EXPECT_EQ(Feed(board, {0x40, 0x10, 0xAB, 0x00, 0x05}), Bytes{'K'});
  EXPECT_EQ(board.ProgramMemory()[0x40], 0x12);
  EXPECT_EQ(board.ProgramMemory()[0x80], SimBoard::Unwritten);
  EXPECT_EQ(board.Eeprom()[0x10], 0xAB);
  EXPECT_EQ(board.CodeFrames(), 1u);
  EXPECT_EQ(board.RefusedFrames(), 1u);
}

TEST(SimBoardTest, FaultSwitches) {
  SimBoard silent({.neverAnswer = true});
  EXPECT_TRUE(Feed(silent, {0xC1, 0xC1}).empty());

  SimBoard wrong({.badHandshake = true});
  EXPECT_EQ(Feed(wrong, {0xC1}), (Bytes{SimBoard::HandshakeAnswer, 'N'}));

  // The two refusals do not count towards silentAfterFrames; the code frame at 0x140 and the
  // EEPROM frame for cell 4 are the two that do.
  SimBoard picky({.refuseCodeAt = 0x100, .refuseEepromAt = 3, .silentAfterFrames = 2});
  Feed(picky, {0xC1});
  EXPECT_EQ(Feed(picky, CodeFrame(0x100, 0)), Bytes{'N'});
  EXPECT_EQ(Feed(picky, {0x40, 0x03, 0x01, 0x00, 0xBC}), Bytes{'N'});
  EXPECT_EQ(Feed(picky, CodeFrame(0x140, 0)), Bytes{'K'});
  EXPECT_EQ(Feed(picky, {0x40, 0x04, 0x01, 0x00, 0xBB}), Bytes{'K'});
  EXPECT_TRUE(Feed(picky, CodeFrame(0x180, 0)).empty()) << "silent after two frames";
  EXPECT_EQ(picky.ProgramMemory()[0x180], SimBoard::Unwritten) << "and takes nothing more";
  EXPECT_EQ(picky.CodeFrames(), 1u);
}

TEST(SimBoardTest, ZeroAnswersComeBeforeTheRealOne) {
  SimBoard board({.zeroAnswers = 2});
  EXPECT_EQ(Feed(board, {0xC1}), Bytes{0x00});
  // The frame contains no 0xC1, so nothing in it can pass for another handshake.
  EXPECT_TRUE(Feed(board, CodeFrame(0x40, 0x12)).empty()) << "still asleep";
  EXPECT_EQ(Feed(board, {0xC1}), Bytes{0x00});
  EXPECT_EQ(Feed(board, {0xC1}), (Bytes{SimBoard::HandshakeAnswer, 'K'}));
  EXPECT_EQ(board.ZeroAnswers(), 2u);
  EXPECT_EQ(board.Handshakes(), 1u);
}

TEST(SimBoardTest, LineDropsHalfwayThroughTheChosenFrame) {
  struct Case {
    const char* what;
    // Counted from 1 across code and EEPROM frames together.
    std::uint32_t frame;
    std::uint32_t codeFramesKept;
    std::uint32_t eepromFramesKept;
  };
  const Case cases[] = {
      {"first code frame", 1, 0, 0},
      {"second code frame", 2, 1, 0},
      {"first EEPROM frame", 3, 2, 0},
      {"second EEPROM frame", 4, 2, 1},
  };
  for (const Case& c : cases) {
    SimBoard board({.vanishInFrame = c.frame});
    Feed(board, {0xC1});
    Bytes all = CodeFrame(0x00, 0x11);
    for (const Bytes& more : {CodeFrame(0x40, 0x22), Bytes{0x40, 0x00, 0x01, 0x00, 0xBF},
                              Bytes{0x40, 0x01, 0x02, 0x00, 0xBD}}) {
      all.insert(all.end(), more.begin(), more.end());
    }
    // The four frames go out as one stream, so the bytes behind the drop also show that later
    // frames are not counted.
    Feed(board, all);
    EXPECT_TRUE(board.LineDropped()) << c.what;
    EXPECT_EQ(board.CodeFrames(), c.codeFramesKept) << c.what;
    EXPECT_EQ(board.EepromFrames(), c.eepromFramesKept) << c.what;
    EXPECT_TRUE(Feed(board, {0xC1}).empty()) << c.what << ": nothing after the line is gone";
  }
  SimBoard untouched({.vanishInFrame = 2});
  Feed(untouched, {0xC1});
  Feed(untouched, CodeFrame(0x00, 0x11));
  EXPECT_FALSE(untouched.LineDropped()) << "the chosen frame has not begun";
}

TEST(SimBoardTest, PauseFallsDueOnceOnTheChosenAcceptedFrame) {
  // The frame at 0x40 is refused, so the second accepted frame is the one at 0x80.
  SimBoard board({.refuseCodeAt = 0x40, .pauseAfterFrames = 2});
  Feed(board, {0xC1});
  EXPECT_FALSE(board.TakePause()) << "not for the handshake";
  Feed(board, CodeFrame(0x00, 0x11));
  EXPECT_FALSE(board.TakePause());
  EXPECT_EQ(Feed(board, CodeFrame(0x40, 0x22)), Bytes{'N'});
  EXPECT_FALSE(board.TakePause()) << "a refused frame is not counted";
  EXPECT_EQ(Feed(board, CodeFrame(0x80, 0x33)), Bytes{'K'}) << "the answer itself is unchanged";
  EXPECT_TRUE(board.TakePause());
  EXPECT_FALSE(board.TakePause()) << "taken once";
  Feed(board, CodeFrame(0xC0, 0x44));
  EXPECT_FALSE(board.TakePause());
}

TEST(SimBoardTest, AbandonedFrameDoesNotSwallowTheNextHandshake) {
  SimBoard board;
  Feed(board, {0xC1});
  // Five bytes of an unfinished code frame; without AbandonFrame the next 0xC1 would be one more
  // data byte of it.
  Feed(board, {0x00, 0x01, 0x00, 0x40, 0x55});
  board.AbandonFrame();
  EXPECT_EQ(Feed(board, {0xC1}), (Bytes{SimBoard::HandshakeAnswer, 'K'}));
}

TEST(SimBoardTest, ImageDumpLeavesOutErasedCells) {
  SimBoard board;
  Feed(board, {0xC1});
  Bytes frame = CodeFrame(0x7F00, 0xFF);
  frame[4] = 0x0A;
  frame[5] = 0x0D;
  // Two 0xFF bytes became 0x0A and 0x0D, so the checksum must rise by what the sum lost: 0x81 +
  // 0x1E7 = 0x268, kept as 0x68.
  frame.back() = static_cast<std::uint8_t>(frame.back() - 0x0A - 0x0D + 0xFF + 0xFF);
  ASSERT_EQ(Feed(board, frame), Bytes{'K'});
  Feed(board, {0x40, 0x00, 0x7E, 0x00, 0x42});
  // The 62 bytes left at 0xFF are missing from the first record. The type 04 record sets the upper
  // address to 0x00F0, which puts the EEPROM cell at 0xF00000.
  EXPECT_EQ(ProgrammedImageAsIntelHex(board),
            ":027F00000A0D68\n"
            ":0200000400F00A\n"
            ":010000007E81\n"
            ":00000001FF\n");
}

}  // namespace
}  // namespace zelvor::sim
