/*
 * Checks how line settings and time-outs are turned into the Win32 DCB and COMMTIMEOUTS
 * structures, without opening a port. The DCB tests start from a structure filled with ones, so a
 * field that was written can be told from one left alone. One test covers the fields that must
 * change, another those that must survive, and the rest cover time-outs and other framings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "download/TfrmBootloader.h"
#include "platform/SerialPort.h"
#include "platform/win32/CommSettings.h"

namespace zelvor::platform::win32 {
namespace {

const auto ByteTimeout = BoardByteTimeouts.ForOneByte();

// What a driver might report: every byte set, so that a member the settings
// leave alone, or a flag they forget, shows as 0xFF or 1.
DCB DriverReportWithEverythingSet() {
  DCB dcb;
  std::memset(&dcb, 0xFF, sizeof dcb);
  // The fill has overwritten the length too, so it is put back to the structure's real size.
  dcb.DCBlength = sizeof dcb;
  return dcb;
}

TEST(CommSettingsTest, LineIsRawEightNoneOneAt115200) {
  DCB dcb = DriverReportWithEverythingSet();
  ASSERT_TRUE(ApplyLineSettings(dcb, BoardLineSettings));

  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);

  EXPECT_EQ(dcb.fBinary, 1u);
  // The flags are bit-fields, so their values are copied out beside their names; a failure then
  // says which flag was left set.
  struct Flag {
    const char* name;
    DWORD value;
  } const cleared[] = {
      {"fParity", dcb.fParity},
      {"fOutxCtsFlow", dcb.fOutxCtsFlow},
      {"fOutxDsrFlow", dcb.fOutxDsrFlow},
      {"fDtrControl", dcb.fDtrControl},
      {"fDsrSensitivity", dcb.fDsrSensitivity},
      {"fTXContinueOnXoff", dcb.fTXContinueOnXoff},
      {"fOutX", dcb.fOutX},
      {"fInX", dcb.fInX},
      {"fErrorChar", dcb.fErrorChar},
      {"fNull", dcb.fNull},
      {"fRtsControl", dcb.fRtsControl},
      {"fAbortOnError", dcb.fAbortOnError},
      {"fDummy2", dcb.fDummy2},
  };
  for (const auto& flag : cleared) EXPECT_EQ(flag.value, 0u) << flag.name;
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
}

TEST(CommSettingsTest, EverythingElseKeepsWhatTheDriverReported) {
  // Kept as the untouched reference, since the settings are applied to a copy.
  const DCB reported = DriverReportWithEverythingSet();
  DCB dcb = reported;
  ASSERT_TRUE(ApplyLineSettings(dcb, BoardLineSettings));

  EXPECT_EQ(dcb.DCBlength, reported.DCBlength);
  EXPECT_EQ(dcb.wReserved, reported.wReserved);
  EXPECT_EQ(dcb.XonLim, reported.XonLim);
  EXPECT_EQ(dcb.XoffLim, reported.XoffLim);
  EXPECT_EQ(dcb.XonChar, reported.XonChar);
  EXPECT_EQ(dcb.XoffChar, reported.XoffChar);
  EXPECT_EQ(dcb.ErrorChar, reported.ErrorChar);
  EXPECT_EQ(dcb.EofChar, reported.EofChar);
  EXPECT_EQ(dcb.EvtChar, reported.EvtChar);
  EXPECT_EQ(dcb.wReserved1, reported.wReserved1);
}

TEST(CommSettingsTest, OneByteTransferGivesUpAfterTheByteTimeout) {
  const COMMTIMEOUTS timeouts = CommTimeoutsFor(BoardByteTimeouts);
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 100u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 100u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 100u);
  // Win32 allows multiplier x bytes + constant for a whole read, so one byte gets 1 x 100 + 100 =
  // 200 ms, which must agree with the engine's own figure.
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier + timeouts.ReadTotalTimeoutConstant,
            static_cast<DWORD>(ByteTimeout.count()));
}

TEST(CommSettingsTest, OtherFramingsMapToTheirDcbValues) {
  DCB dcb = DriverReportWithEverythingSet();
  ASSERT_TRUE(ApplyLineSettings(dcb, {9600, 7, Parity::Even, StopBits::Two}));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 7);
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  // Applied over the previous result, so even parity must be replaced and not merely added to.
  ASSERT_TRUE(ApplyLineSettings(dcb, {9600, 8, Parity::Odd, StopBits::One}));
  EXPECT_EQ(dcb.Parity, ODDPARITY);
  // Nine data bits must be refused through the return value; the structure's contents after that
  // are not checked.
  EXPECT_FALSE(ApplyLineSettings(dcb, {9600, 9, Parity::None, StopBits::One}));
}

}  // namespace
}  // namespace zelvor::platform::win32
