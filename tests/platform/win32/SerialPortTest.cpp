/*
 * Runs the real serial port where no device answers: never opened, refused by Open, and finally
 * behind the form's OpenCom and CloseCom. One helper tries the port's operations in turn, so a
 * refused Open must leave a port as unusable as one never opened. The tests rely on the machine
 * having no COM99.
 */
#include <gtest/gtest.h>

#include <string>

#include "download/TfrmBootloader.h"
#include "platform/SerialPort.h"
#include "tests/support/EngineRig.h"

namespace zelvor::platform {
namespace {

// Every operation of a port that is not open fails. (That it fails without
// waiting out a time-out is seen on a port that had one: ComPortTest.)
void ExpectEveryOperationFails(SerialPort& port) {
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
}

TEST(SerialPortTest, NeverOpenedPortFailsAtOnce) {
  auto port = CreateSerialPort();
  ExpectEveryOperationFails(*port);
  port->Close();
  port->Close();
  ExpectEveryOperationFails(*port);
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
    // Only these two names have their failure kind checked; for the empty, overlong and non-UTF-8
    // names it is enough that Open fails.
    if (name == "COM99" || name == "ZELVOR-NO-SUCH-PORT") {
      EXPECT_EQ(port->FailureKind(), PortFailure::NotFound);
    }
    ExpectEveryOperationFails(*port);
  }
}

class MissingPortTest : public ::testing::Test {
 protected:
  // The rig is given the real port factory, so OpenCom meets an actual failed open.
  testing::EngineRig rig{CreateSerialPort};
};

TEST_F(MissingPortTest, OpenComReportsTheMissingPort) {
  EXPECT_FALSE(rig.frm.OpenCom("COM99"));
  EXPECT_EQ(rig.view.statusTexts, std::vector<std::string>{"Problem Opening Port COM99"});
  EXPECT_EQ(rig.view.gaugeColor, clRed);
  EXPECT_FALSE(rig.frm.mblnDownloadSuccessful);
  EXPECT_FALSE(rig.frm.ComPortOpen());
  // The port object remains after the failed open; the assertion ends the test before a null hCom
  // could be dereferenced.
  ASSERT_NE(rig.frm.hCom, nullptr);
  EXPECT_FALSE(rig.frm.hCom->IsOpen());
}

TEST_F(MissingPortTest, CloseComTwiceAfterAFailedOpenIsHarmless) {
  rig.frm.CloseCom();
  ASSERT_FALSE(rig.frm.OpenCom("COM99"));
  rig.frm.CloseCom();
  rig.frm.CloseCom();
  EXPECT_FALSE(rig.frm.ComPortOpen());
  EXPECT_FALSE(rig.frm.WriteByte(0xC1));
  // The form gives 0 for a failed read, where the port itself returns an empty optional.
  EXPECT_EQ(rig.frm.ReadByte(), 0);
}

}  // namespace
}  // namespace zelvor::platform
