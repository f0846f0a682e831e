#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/EventQueue.h"

namespace zelvor::testing {

// A queue on a clock of its own that moves only when somebody waits: a wait
// lasts no real time and ends exactly at its deadline, so timers and
// time-outs run deterministically. A test's hook runs inside every dispatch,
// where a real window would handle a click.
class FakeEventQueue final : public platform::EventQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void DispatchPending() override {
    ++dispatches;
    // A copy, so that a hook may replace itself.
    if (auto hook = onDispatch) hook();
  }

  void WaitUntil(Clock::time_point deadline) override {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    waits.push_back(wait);
    if (onWait) onWait(wait);
    if (deadline > now) now = deadline;
  }

  // A wait here lasts no real time: there is nothing to end early.
  void Wake() override {}

  Clock::time_point Now() const { return now; }

  std::function<void()> onDispatch;
  std::function<void(std::chrono::milliseconds)> onWait;
  int dispatches = 0;
  std::vector<std::chrono::milliseconds> waits;
  Clock::time_point now{};
};

}  // namespace zelvor::testing
