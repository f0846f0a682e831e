#pragma once

#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {

// Puts the board's line into a DCB that GetCommState filled: 115200 baud,
// 8 data bits, no parity, one stop bit, and the whole flag word set to
// fBinary alone. Every other member keeps what the driver reported.
void ApplyBoardLineSettings(DCB& dcb);

// Per-byte read and write time-outs that add up to ByteTimeout for one byte.
COMMTIMEOUTS BoardTimeouts();

}  // namespace zelvor::platform::win32
