#pragma once

#include <string>

#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {

// The system's own message for an error code, in UTF-8, without the line end
// FormatMessage puts after it; the number itself when the system has no text.
std::string ErrorText(DWORD error);

}  // namespace zelvor::platform::win32
