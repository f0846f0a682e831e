#include "tests/platform/EventQueueTestHelper.h"

#include <utility>

#include <signal.h>

namespace zelvor::testing {

std::unique_ptr<platform::EventQueue> CreateQueue(std::function<void()> onInterrupt) {
  return platform::CreateEventQueue(std::move(onInterrupt));
}

bool QueuesTakeTheInterrupt() { return true; }

// A raised signal's handler has run on the calling thread by the time raise
// returns, and the queue's handler leaves the interrupt waiting.
void RaiseInterrupt() { ::raise(SIGINT); }

// The wait drains the pipe that carries the wakes.
bool AWaitUsesUpItsWakes() { return true; }

std::unique_ptr<ThreadMessages> ThreadMessages::Create() { return nullptr; }

}  // namespace zelvor::testing
