#pragma once

#include <functional>
#include <memory>

#include "platform/EventQueue.h"

// How the world outside a thread reaches its EventQueue, which each platform
// does its own way; the queue's tests are otherwise the same everywhere, and
// the same again for the queue of a thread whose events Qt owns.
namespace zelvor::testing {

// The queue under test for the calling thread, with onInterrupt where it
// takes the interrupt.
std::unique_ptr<platform::EventQueue> CreateQueue(std::function<void()> onInterrupt = {});

// Whether the queue under test takes the console's interrupt. Qt's does not:
// the window that runs on it has no console to take it from.
bool QueuesTakeTheInterrupt();

// Ctrl+C for this process, delivered the way the system delivers the key's;
// returns once the queue that has the interrupt has it waiting. Any thread
// may call it, but only while a queue has the interrupt: otherwise the
// process ends, as it would for the key.
void RaiseInterrupt();

// Whether a wait that wakes ended has used them up. Where a wake is a message
// of the thread's own queue (Windows), it waits there like any message for
// the next dispatch, and ends every wait until then.
bool AWaitUsesUpItsWakes();

// The platform's own queue of the calling thread, beneath the EventQueue,
// where there is one (window messages on Windows, Qt's posted events): a
// window or object of the test's own on the thread, standing for the clicks
// and paints a real window would have waiting. A platform without window
// messages has none.
class ThreadMessages {
 public:
  // Null on a platform without window messages; throws when the window
  // cannot be made.
  static std::unique_ptr<ThreadMessages> Create();

  virtual ~ThreadMessages() = default;

  // Posts the window one message, from any thread; whether it was posted.
  virtual bool Post() = 0;
  // How many of the posted messages have reached the window.
  virtual int Handled() const = 0;
  // Whether nothing at all waits in the calling thread's queue. The look marks
  // what waits as seen, which must not keep it from ending a wait.
  virtual bool QueueIsEmpty() const = 0;
};

}  // namespace zelvor::testing
