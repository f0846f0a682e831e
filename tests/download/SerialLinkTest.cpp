/*
 * Opens, closes, reads and writes a port through frm against a simulated line, which records
 * events and sent bytes, holds bytes for the host and can be told to fail. Closing twice does no
 * harm, a closed port stays silent, and a failed open sets the status text.
 */
#include <gtest/gtest.h>

#include "tests/support/EngineRig.h"

namespace zelvor::testing {
namespace {

class SerialLinkTest : public DownloadFixture {};

TEST_F(SerialLinkTest, CloseComIsHarmlessWhenNothingIsOpen) {
  frm.CloseCom();
  frm.CloseCom();
  EXPECT_FALSE(frm.ComPortOpen());
  EXPECT_TRUE(line->events.empty());
}

TEST_F(SerialLinkTest, ClosedPortFailsQuietly) {
  ASSERT_TRUE(frm.OpenCom("COM5"));
  EXPECT_TRUE(frm.ComPortOpen());
  frm.CloseCom();
  frm.CloseCom();
  EXPECT_EQ(std::count(line->events.begin(), line->events.end(), "close"), 1);
  EXPECT_FALSE(frm.WriteByte(0xC1));
  EXPECT_EQ(frm.ReadByte(), 0);
  EXPECT_TRUE(line->sent.empty());
  EXPECT_EQ(view.status, "") << "nothing is reported";
}

TEST_F(SerialLinkTest, PortHeldElsewhereCannotBeOpened) {
  sim::SimSerialPort other(line);
  ASSERT_TRUE(other.Open("COM5"));
  EXPECT_FALSE(frm.OpenCom("COM5"));
  EXPECT_EQ(view.status, "Problem Opening Port COM5");
  EXPECT_FALSE(frm.ComPortOpen());
}

TEST_F(SerialLinkTest, LongPortNamesAreReportedWhole) {
  const std::string name(300, 'X');
  line->portFaults.open = true;
  EXPECT_FALSE(frm.OpenCom(name));
  EXPECT_EQ(view.status, "Problem Opening Port " + name);
}

// ReadByte gives 0 both for a real 0x00 and for an empty line, so its callers cannot tell the two
// apart.
TEST_F(SerialLinkTest, ZeroAnswerReadsLikeNoAnswer) {
  ASSERT_TRUE(frm.OpenCom("COM5"));
  line->toHost = {0x00, 0x4B};
  EXPECT_EQ(frm.ReadByte(), 0);
  EXPECT_EQ(frm.ReadByte(), 0x4B);
  EXPECT_EQ(frm.ReadByte(), 0);
}

}  // namespace
}  // namespace zelvor::testing
