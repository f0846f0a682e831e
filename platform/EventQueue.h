#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelvor::platform {

// The calling thread's queue of messages, as far as a portable pump needs it:
// everything about timers is the pump's business, the platform only delivers
// what arrives and sleeps until a deadline.
class EventQueue {
 public:
  virtual ~EventQueue() = default;

  // Handles every message that is waiting (window messages, an interrupt)
  // and returns as soon as none is left.
  virtual void DispatchPending() = 0;

  // Blocks until the deadline has passed or a message is waiting, whichever
  // comes first; handles nothing itself. Never returns before the deadline
  // while nothing is waiting, so a short deadline is kept to the millisecond.
  virtual void WaitUntil(std::chrono::steady_clock::time_point deadline) = 0;

  // Ends the WaitUntil in progress on the queue's thread, or the next one
  // when none is; several wakes before a wait end that one wait. The one
  // member any thread may call; what the wake is for travels beside it, to
  // be looked at by the queue's own thread.
  virtual void Wake() = 0;

  // Shows filter every window message before it is translated and
  // dispatched; a filter that answers true has handled the message. A
  // window's keyboard navigation (Tab, Enter, access keys) has to work in
  // every pump, the engine's nested ones included, and only the queue sees
  // them all. The message is the platform's own record of it (a MSG on
  // Windows); a platform without window messages never calls the filter.
  virtual void SetMessageFilter(std::function<bool(void* message)> filter) { (void)filter; }
};

// The calling thread's queue. With onInterrupt, the queue also takes over the
// console's interrupt (Ctrl+C; Ctrl+Break on Windows, SIGTERM and SIGHUP elsewhere),
// which then arrives as a message: onInterrupt runs from DispatchPending,
// never from the signal or the console's own thread. A queue made while
// another has the interrupt takes it over for as long as it lives, then hands
// it back, and with it any interrupt that came meanwhile: a write run inside a
// longer wait (watching a file) is cancelled by it, and the wait ends too, even
// when the interrupt came as the write was ending and cancelled nothing. Such
// queues end in the reverse order of their making.
std::unique_ptr<EventQueue> CreateEventQueue(std::function<void()> onInterrupt = {});

}  // namespace zelvor::platform
