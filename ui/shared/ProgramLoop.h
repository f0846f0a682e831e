#pragma once

#include <exception>
#include <memory>
#include <stdexcept>

#include "download/MessagePump.h"
#include "platform/EventQueue.h"

namespace zelvor::ui {

// The loop both windows' programs run: the thread's queue and the message
// pump the engine and the loop share, ended by Terminate, with whatever a
// handler lets escape shown in the program's own error box.
class ProgramLoop {
 public:
  explicit ProgramLoop(std::unique_ptr<platform::EventQueue> queue,
                       MessagePump::NowFunction now = MessagePump::Clock::now);
  virtual ~ProgramLoop() = default;
  ProgramLoop(const ProgramLoop&) = delete;
  ProgramLoop& operator=(const ProgramLoop&) = delete;

  platform::EventQueue& Queue() { return *queue_; }
  MessagePump& Pump() { return pump_; }

  // Pumps until Terminate has been asked for; a loop already asked to end
  // returns once the handler that asked has returned. The pump, not a
  // toolkit's own loop, runs it: the loader's timers tick only from the pump.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  virtual void ShowException(const std::exception& error) = 0;

  // Runs a handler; what it throws ends it, is shown, and the program goes on.
  template <typename Handler>
  void Guard(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowException(std::runtime_error("Unknown error"));
    }
  }

 private:
  std::unique_ptr<platform::EventQueue> queue_;
  MessagePump pump_;
  bool terminated_ = false;
};

}  // namespace zelvor::ui
