#pragma once

// The one way into <windows.h> for the Windows side: without these, its min
// and max macros break <algorithm> and it drags in most of the Windows SDK.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
