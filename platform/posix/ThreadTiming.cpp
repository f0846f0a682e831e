#include "platform/ThreadTiming.h"

#include <time.h>

namespace zelvor::platform {

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

}  // namespace zelvor::platform

#include <sys/prctl.h>

namespace zelvor::platform {

void PreferPreciseWakeups() {
  // Linux lets a thread's timers fire up to 50 us late by default so that it
  // can batch wake-ups; 1 us is as exact as the hardware's timers get.
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

}  // namespace zelvor::platform
