#include "platform/win32/CommSettings.h"

#include <cstddef>
#include <cstring>

#include "platform/SerialPort.h"

namespace zelvor::platform::win32 {

namespace {

// The flag bits (fBinary up to fAbortOnError, then the reserved fDummy2) are
// bit-fields of the DWORD between BaudRate and wReserved. The word is written
// whole, so that no flag keeps a value the driver happened to hold; bit-fields
// cannot be named by offsetof, hence the checks on their neighbours.
constexpr std::size_t FlagWordOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);
static_assert(offsetof(DCB, wReserved) == FlagWordOffset + sizeof(DWORD),
              "the DCB flag bits fill exactly one DWORD after BaudRate");
static_assert(sizeof(DCB) == 28, "DCB has the Win32 layout");

// fBinary 1; parity check, CTS/DSR output flow, DSR sensitivity, XON/XOFF both
// ways, error-character replacement, NUL stripping and abort-on-error all 0;
// DTR_CONTROL_DISABLE and RTS_CONTROL_DISABLE, both 0, leave the modem lines
// to EscapeCommFunction alone.
constexpr DWORD BoardFlagWord = 1;

// 100 ms per byte and 100 ms on top for a whole read or write, and at most
// 100 ms between two received bytes.
constexpr DWORD TimeoutStepMs = 100;
static_assert(TimeoutStepMs * 1 + TimeoutStepMs == ByteTimeout.count(),
              "a one-byte transfer gives up after ByteTimeout");

}  // namespace

void ApplyBoardLineSettings(DCB& dcb) {
  dcb.BaudRate = CBR_115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  std::memcpy(reinterpret_cast<unsigned char*>(&dcb) + FlagWordOffset, &BoardFlagWord,
              sizeof BoardFlagWord);
}

COMMTIMEOUTS BoardTimeouts() {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = TimeoutStepMs;
  timeouts.ReadTotalTimeoutMultiplier = TimeoutStepMs;
  timeouts.ReadTotalTimeoutConstant = TimeoutStepMs;
  timeouts.WriteTotalTimeoutMultiplier = TimeoutStepMs;
  timeouts.WriteTotalTimeoutConstant = TimeoutStepMs;
  return timeouts;
}

}  // namespace zelvor::platform::win32
