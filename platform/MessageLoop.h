#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelvor::platform {

// The console program's message queue. An interrupt (Ctrl+C) arrives as a
// close request and the delay timer's ticks arrive as messages, so a loop that
// pumps sees both in the order they happened.
class MessageLoop {
 public:
  struct Handlers {
    std::function<void()> onCloseRequest;
    std::function<void()> onDelayTick;
  };

  virtual ~MessageLoop() = default;

  // Handles every message that is waiting and returns as soon as none is left.
  virtual void ProcessMessages() = 0;

  // The delay timer: enabling it starts a period of the current interval; it
  // ticks at the end of every period until it is disabled.
  virtual void SetDelayInterval(std::chrono::milliseconds interval) = 0;
  virtual void SetDelayEnabled(bool enabled) = 0;
  virtual bool DelayEnabled() const = 0;

  // Blocks until a message is waiting, the delay timer is due, or maxWait has
  // passed, whichever comes first; handles nothing itself.
  virtual void WaitForMessage(std::chrono::milliseconds maxWait) = 0;
};

// One per process: it takes over the console's interrupt.
std::unique_ptr<MessageLoop> CreateConsoleMessageLoop(MessageLoop::Handlers handlers);

}  // namespace zelvor::platform
