#include "platform/win32/CommSettings.h"

#include <cstddef>
#include <cstring>

namespace zelvor::platform::win32 {

namespace {

// The flag bits (fBinary up to fAbortOnError, then the reserved fDummy2) are
// bit-fields of the DWORD between BaudRate and wReserved. The word is written
// whole; bit-fields cannot be named by offsetof, hence the checks on their
// neighbours.
constexpr std::size_t FlagWordOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);
static_assert(offsetof(DCB, wReserved) == FlagWordOffset + sizeof(DWORD),
              "the DCB flag bits fill exactly one DWORD after BaudRate");
static_assert(sizeof(DCB) == 28, "DCB has the Win32 layout");

// fBinary 1; parity check, CTS/DSR output flow, DSR sensitivity, XON/XOFF both
// ways, error-character replacement, NUL stripping and abort-on-error all 0;
// DTR_CONTROL_DISABLE and RTS_CONTROL_DISABLE, both 0, leave the modem lines
// to EscapeCommFunction alone.
constexpr DWORD BinaryFlagWord = 1;

DWORD Milliseconds(std::chrono::milliseconds value) {
  return value.count() <= 0 ? 0 : static_cast<DWORD>(value.count());
}

}  // namespace

bool ApplyLineSettings(DCB& dcb, const LineSettings& settings) {
  if (settings.dataBits < 5 || settings.dataBits > 8) return false;
  dcb.BaudRate = settings.baud;
  dcb.ByteSize = settings.dataBits;
  switch (settings.parity) {
    case Parity::None:
      dcb.Parity = NOPARITY;
      break;
    case Parity::Odd:
      dcb.Parity = ODDPARITY;
      break;
    case Parity::Even:
      dcb.Parity = EVENPARITY;
      break;
  }
  dcb.StopBits = settings.stopBits == StopBits::One ? ONESTOPBIT : TWOSTOPBITS;
  std::memcpy(reinterpret_cast<unsigned char*>(&dcb) + FlagWordOffset, &BinaryFlagWord,
              sizeof BinaryFlagWord);
  return true;
}

COMMTIMEOUTS CommTimeoutsFor(const ByteTimeouts& timeouts) {
  COMMTIMEOUTS comm{};
  comm.ReadIntervalTimeout = Milliseconds(timeouts.perByte);
  comm.ReadTotalTimeoutMultiplier = Milliseconds(timeouts.perByte);
  comm.ReadTotalTimeoutConstant = Milliseconds(timeouts.constant);
  comm.WriteTotalTimeoutMultiplier = Milliseconds(timeouts.perByte);
  comm.WriteTotalTimeoutConstant = Milliseconds(timeouts.constant);
  return comm;
}

}  // namespace zelvor::platform::win32
