#include "ui/shared/ProgramLoop.h"

#include <chrono>

namespace zelvor::ui {

namespace {

// Long enough that an idle program does not wake for nothing; messages and
// due timers end the wait anyway.
constexpr std::chrono::hours IdleWait{1};

}  // namespace

ProgramLoop::ProgramLoop(std::unique_ptr<platform::EventQueue> queue, MessagePump::NowFunction now)
    : queue_(std::move(queue)), pump_(*queue_, std::move(now)) {}

void ProgramLoop::Run() {
  while (!terminated_) {
    Guard([this] { pump_.ProcessMessages(); });
    if (!terminated_) pump_.WaitForMessage(IdleWait);
  }
}

}  // namespace zelvor::ui
