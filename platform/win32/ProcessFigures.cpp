#include "platform/ProcessFigures.h"

#include "platform/win32/Win32.h"
// After windows.h, which it needs.
#include <psapi.h>

namespace zelvor::platform {

ProcessFigures ReadProcessFigures() {
  ProcessFigures figures;
  DWORD handles = 0;
  // A running process holds some handles always; Wine answers 0, which only
  // says that it does not count them.
  if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) && handles > 0) {
    figures.openHandles = handles;
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory)) {
    figures.residentBytes = memory.WorkingSetSize;
    figures.peakResidentBytes = memory.PeakWorkingSetSize;
  }
  return figures;
}

}  // namespace zelvor::platform
