#include <gtest/gtest.h>

#include "download/StatusTexts.h"
#include "tests/support/EngineRig.h"

namespace zelvor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A data record of count bytes from address, each byte its address's low byte
// plus seed, so that every cell is told apart.
std::string Record(std::uint32_t address, std::uint32_t count, std::uint8_t seed = 0) {
  char head[16];
  // The record holds only the low 16 bits of the address; anything higher needs an extended
  // address record before it. Keep count at 255 or less, because %02X is a minimum width and a
  // third digit would shift every field after it.
  std::snprintf(head, sizeof head, ":%02X%04X00", count, address & 0xFFFF);
  std::string line = head;
  for (std::uint32_t i = 0; i < count; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", (address + i + seed) & 0xFF);
    line += pair;
  }
  return line + "00\n";  // the checksum is never read
}

const std::string End = ":00000001FF\n";

std::vector<std::uint32_t> SentCodeFrameStarts(const EngineRig& rig) {
  std::vector<std::uint32_t> starts;
  for (const auto& frame : rig.Frames()) {
    if (frame.size() == CodeFrameBytes) starts.push_back(FrameAddress(frame));
  }
  return starts;
}

std::vector<Bytes> SentEepromFrames(const EngineRig& rig) {
  std::vector<Bytes> frames;
  for (const auto& frame : rig.Frames()) {
    if (frame.size() == EepromFrameBytes) frames.push_back(frame);
  }
  return frames;
}

TEST(ImageTransferTest, EmptyImageSendsOnlyTheRelocatedVector) {
  EngineRig rig;
  ASSERT_TRUE(rig.Download(End));
  const auto frames = rig.Frames();
  ASSERT_EQ(frames.size(), 1u);
  // The file gives no data at all, yet the relocated vector is sent at address 0. The other 56
  // cells go out as FF, and B4 brings the sum of the whole frame to 0 modulo 0x100.
  Bytes expected = {0x00, 0x00, 0x00, 0x40, 0xD3, 0x8C, 0x9B, 0x8C, 0xA0, 0xEF, 0x3F, 0xF0};
  expected.resize(4 + 64, 0xFF);
  expected.push_back(0xB4);
  EXPECT_EQ(frames[0], expected);
}

TEST(ImageTransferTest, FramesStartAtTheFirstFilledCellAfterThePreviousFrame) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> starts;
  } cases[] = {
      {"code at 0x100..0x10F only", Record(0x100, 16) + End, {0x0000, 0x0100}},
      {"gapless 0x0000..0x00A0",
       Record(0, 0x20) + Record(0x20, 0x20) + Record(0x40, 0x20) + Record(0x60, 0x20) +
           Record(0x80, 0x20) + Record(0xA0, 1) + End,
       {0x0000, 0x0040, 0x0080, 0x7F38}},
      {"unaligned", Record(0x45, 3) + Record(0x90, 1) + End, {0x0000, 0x0045, 0x0090}},
      {"data above 0x7F77 is never sent", Record(0x7F78, 16) + Record(0x8000, 16) + End, {0x0000}},
      {"a frame may start at 0x7F38 but not above",
       Record(0, 1) + Record(0x7F39, 1) + End,
       {0x0000, 0x7F38}},
  };
  // The frame at 0 appears in every case because the relocation always fills it. 0x7F38 appears
  // only where the file has a byte at 0 to move there. In the unaligned case the frame from 0x45
  // reaches 0x84, so 0x90 needs one of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    ASSERT_TRUE(rig.Download(c.text)) << rig.view.status;
    EXPECT_EQ(SentCodeFrameStarts(rig), c.starts);
  }
}

TEST(ImageTransferTest, FrameCarriesCellsAndEmptiesAsFF) {
  EngineRig rig;
  ASSERT_TRUE(rig.Download(Record(0x100, 16) + End));
  const auto frames = rig.Frames();
  ASSERT_EQ(frames.size(), 2u);
  const Bytes& frame = frames[1];
  // The address goes out low byte first, so 0x0100 starts with 00 01.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x00, 0x01, 0x00, 0x40}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(frame[4 + i], i);
  for (int i = 16; i < 64; ++i) EXPECT_EQ(frame[4 + i], 0xFF);
  std::uint8_t sum = 0;
  for (std::uint8_t b : frame) sum = static_cast<std::uint8_t>(sum + b);
  EXPECT_EQ(sum, 0) << "all bytes of a frame add up to 0";
}

TEST(ImageTransferTest, ResetVectorIsRelocated) {
  EngineRig rig;
  // The file's first eight cells move to 0x7F38, replacing what the file put there.
  ASSERT_TRUE(rig.Download(Record(0, 8, 0x30) + Record(0x7F38, 8, 0x50) + Record(0x7F40, 8) + End));
  const auto& code = rig.frm.images.CodeBuffer;
  EXPECT_EQ(std::vector<std::uint16_t>(code.begin(), code.begin() + 8),
            (std::vector<std::uint16_t>{0xD3, 0x8C, 0x9B, 0x8C, 0xA0, 0xEF, 0x3F, 0xF0}));
  // The seeds tell the two sources apart: 0x30 marks bytes filed at 0 and 0x50 those filed at
  // 0x7F38, so any 0x5x left here would mean the copy did not win.
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(code[0x7F38 + i], 0x30 + i);
  const auto frames = rig.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(FrameAddress(frames[1]), 0x7F38u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frames[1][4 + i], 0x30 + i);
  for (int i = 8; i < 16; ++i)
    EXPECT_EQ(frames[1][4 + i], 0x40 + i - 8) << "0x7F40.. sent as filed";
}

TEST(ImageTransferTest, WithoutTheFirstCellsTheVectorCopyGoesOutEmpty) {
  // The copy is empty and goes out as FF inside a lower frame.
  EngineRig rig;
  ASSERT_TRUE(rig.Download(Record(0x7F20, 8) + End));
  const auto frames = rig.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(FrameAddress(frames[1]), 0x7F20u);
  // 0x7F38 - 0x7F20 is 0x18, so these eight positions are the cells of the vector copy.
  for (int i = 0x18; i < 0x20; ++i) EXPECT_EQ(frames[1][4 + i], 0xFF);
}

TEST(ImageTransferTest, EepromFrames) {
  EngineRig rig;
  std::vector<std::size_t> sentAtPause;
  rig.queue.onWait = [&](std::chrono::milliseconds wait) {
    // Notes how many bytes had gone out at each 1 ms wait; other waits are ignored.
    if (wait.count() == 1) sentAtPause.push_back(rig.line->sent.size());
  };
  ASSERT_TRUE(rig.Download(":0200000400F00A\n:01001000AB44\n:02020000CCDD54\n" + End));
  const auto frames = SentEepromFrames(rig);
  ASSERT_EQ(frames.size(), 256u) << "every offset is sent, however few the file had";
  for (std::uint32_t e = 0; e < 256; ++e) {
    EXPECT_EQ(frames[e][1], e);
    if (e != 0x10) {
      EXPECT_EQ(frames[e][2], 0xFF) << e;
    }
  }
  // 40 + 10 + AB is 0xFB, so the checksum is 05. The record at 0x200 in the same text lies past
  // the 256 offsets sent and must not show up in any frame.
  EXPECT_EQ(frames[0x10], (Bytes{0x40, 0x10, 0xAB, 0x00, 0x05}));
  EXPECT_EQ(rig.view.statusTexts.end()[-2], "Programming Eeprom Memory");

  // The 1 ms pause falls after the fourth byte of each frame, before its checksum.
  ASSERT_EQ(sentAtPause.size(), 256u);
  // The EEPROM frames are the last thing sent, so counting 256 frames of 5 bytes back from the end
  // finds the first one. The pause in frame 2, for example, must then fall at eepromStart + 14.
  const std::size_t eepromStart = rig.line->sent.size() - 256 * 5;
  for (std::size_t e = 0; e < 256; ++e) EXPECT_EQ(sentAtPause[e], eepromStart + e * 5 + 4);
}

TEST(ImageTransferTest, GaugeScales) {
  EngineRig rig;
  std::vector<std::uint32_t> maxima;
  rig.queue.onDispatch = [&] {
    // Notes a maximum only when it differs from the last one, which leaves the sequence of scales
    // however often the queue dispatches.
    if (maxima.empty() || maxima.back() != rig.view.gaugeMax) maxima.push_back(rig.view.gaugeMax);
  };
  ASSERT_TRUE(rig.Download(":0200000400F00A\n:01000000AB54\n" + End));
  // 0x7F78 is one past the last code cell a frame can reach, and 255 is the last EEPROM offset.
  EXPECT_EQ(maxima, (std::vector<std::uint32_t>{100, 0x7F78, 255}));
  EXPECT_EQ(rig.view.gaugeProgress, 0x7F78u);
  EXPECT_EQ(rig.view.gaugeColor, clLime);
}

TEST(ImageTransferTest, RefusedFrameReportsTheAddressAfterIt) {
  struct Case {
    const char* name;
    sim::SimFaults faults;
    std::string text;
    const char* status;
    std::size_t frames;
  } cases[] = {
      {"code frame at 0x0100",
       {.refuseCodeAt = 0x100},
       Record(0x100, 16) + Record(0x200, 1) + End,
       "Download failed at Code address $0140",
       2},
      {"EEPROM offset 0x1F",
       {.refuseEepromAt = 0x1F},
       ":0200000400F00A\n:01000000AB54\n" + End,
       "Download failed at Eeprom address $0020",
       1 + 0x20},
      {"silent board",
       {.silentAfterFrames = 1},
       Record(0x7F00, 1) + End,
       "Download failed at Code address $7F40",
       2},
  };
  // The reported address is the one after the refused frame: 0x100 + 0x40 gives $0140, and offset
  // 0x1F gives $0020. The frame counts include the refused frame itself, so the EEPROM case has
  // one code frame and then offsets 0 to 0x1F, 33 in all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig(c.faults);
    EXPECT_FALSE(rig.Download(c.text));
    // The frame's text stays; "Download Failed" follows unseen.
    rig.ExpectEndedWithError(c.status);
    EXPECT_EQ(rig.Frames().size(), c.frames) << "no frame after the refused one";
  }
}

}  // namespace
}  // namespace zelvor::testing
