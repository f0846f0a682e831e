#include "tests/platform/EventQueueTestHelper.h"

#include <signal.h>

namespace zelvor::testing {

// A raised signal's handler has run on the calling thread by the time raise
// returns, and the queue's handler leaves the interrupt waiting.
void RaiseInterrupt() { ::raise(SIGINT); }

// The wait drains the pipe that carries the wakes.
bool AWaitUsesUpItsWakes() { return true; }

std::unique_ptr<ThreadMessages> ThreadMessages::Create() { return nullptr; }

}  // namespace zelvor::testing
