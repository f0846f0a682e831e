#include "platform/ThreadTiming.h"

#include "platform/win32/Win32.h"

namespace zelvor::platform {

std::chrono::nanoseconds ThreadCpuTime() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user) == 0) return {};
  auto hundreds = [](const FILETIME& time) {
    return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return std::chrono::nanoseconds{(hundreds(kernel) + hundreds(user)) * 100};
}

}  // namespace zelvor::platform

namespace zelvor::platform {

// Short waits already run on a high-resolution waitable timer there.
void PreferPreciseWakeups() {}

}  // namespace zelvor::platform
