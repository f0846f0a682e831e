#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "download/TfrmBootloader.h"
#include "platform/SerialPort.h"
#include "tests/support/EngineRig.h"

namespace zelvor::platform {
namespace {

const auto ByteTimeout = BoardByteTimeouts.ForOneByte();

// Every operation of a port that is not open fails, and at once: a download
// whose port was closed beneath it must not wait out a time-out per byte.
void ExpectEveryOperationFailsAtOnce(SerialPort& port) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.ReadLineSettings());
  EXPECT_FALSE(port.WriteLineSettings(BoardLineSettings));
  EXPECT_FALSE(port.SetTimeouts(BoardByteTimeouts));
  EXPECT_FALSE(port.Purge(PurgeMode::AbortAndClear));
  EXPECT_FALSE(port.Purge(PurgeMode::Clear));
  EXPECT_FALSE(port.SetDtr(true));
  EXPECT_FALSE(port.SetDtr(false));
  EXPECT_FALSE(port.ClearErrors());
  EXPECT_FALSE(port.WriteByte(0xC1));
  EXPECT_FALSE(port.ReadByte().has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, ByteTimeout) << "no time-out is waited";
}

TEST(SerialPortTest, NeverOpenedPortFailsAtOnce) {
  auto port = CreateSerialPort();
  ExpectEveryOperationFailsAtOnce(*port);
  port->Close();
  port->Close();
  ExpectEveryOperationFailsAtOnce(*port);
}

TEST(SerialPortTest, NamesOfNoPortDoNotOpen) {
  const std::string names[] = {
      "COM99",    "ZELVOR-NO-SUCH-PORT", "", std::string(300, 'X'),
      "\xFF\xFE",  // not UTF-8
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto port = CreateSerialPort();
    EXPECT_FALSE(port->Open(name));
    if (name == "COM99" || name == "ZELVOR-NO-SUCH-PORT") {
      EXPECT_EQ(port->FailureKind(), PortFailure::NotFound);
    }
    ExpectEveryOperationFailsAtOnce(*port);
  }
}

class MissingPortTest : public ::testing::Test {
 protected:
  testing::EngineRig rig{CreateSerialPort};
};

TEST_F(MissingPortTest, OpenComReportsTheMissingPort) {
  EXPECT_FALSE(rig.frm.OpenCom("COM99"));
  EXPECT_EQ(rig.view.statusTexts, std::vector<std::string>{"Problem Opening Port COM99"});
  EXPECT_EQ(rig.view.gaugeColor, clRed);
  EXPECT_FALSE(rig.frm.mblnDownloadSuccessful);
  EXPECT_FALSE(rig.frm.ComPortOpen());
  ASSERT_NE(rig.frm.hCom, nullptr);
  EXPECT_FALSE(rig.frm.hCom->IsOpen());
}

TEST_F(MissingPortTest, CloseComTwiceAfterAFailedOpenIsHarmless) {
  rig.frm.CloseCom();
  ASSERT_FALSE(rig.frm.OpenCom("COM99"));
  rig.frm.CloseCom();
  rig.frm.CloseCom();
  EXPECT_FALSE(rig.frm.ComPortOpen());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.frm.WriteByte(0xC1));
  EXPECT_EQ(rig.frm.ReadByte(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, ByteTimeout);
}

}  // namespace
}  // namespace zelvor::platform
