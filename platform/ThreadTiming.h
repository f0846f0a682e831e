#pragma once

#include <chrono>

namespace zelvor::platform {

// The processor time the calling thread has used, in user and kernel mode
// together; a benchmark sets it against the wall time.
std::chrono::nanoseconds ThreadCpuTime();

// Asks that the calling thread's timed waits end as close to their deadline
// as the system can: a 1 ms pause on the line should not become 1.1 ms
// because the kernel gathered wake-ups. Harmless where there is no such knob.
void PreferPreciseWakeups();

}  // namespace zelvor::platform
