#pragma once

#include "platform/SerialPort.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {

// Puts the framing into a DCB that GetCommState filled, and sets the whole
// flag word to fBinary alone, so that no flow control or character
// replacement the driver happened to hold survives. Every other member keeps
// what the driver reported. False for a framing the DCB cannot express.
bool ApplyLineSettings(DCB& dcb, const LineSettings& settings);

// A one-byte transfer gives up after perByte + constant; a gap between two
// received bytes longer than perByte ends a read.
COMMTIMEOUTS CommTimeoutsFor(const ByteTimeouts& timeouts);

}  // namespace zelvor::platform::win32
