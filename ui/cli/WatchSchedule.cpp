/*
 * Each later change moves the due time on, and starting a write clears the pending change, so one
 * present at WriteEnded was reported after that write started.
 */
#include "ui/cli/WatchSchedule.h"

namespace zelvor::cli {

void WatchSchedule::Changed(Clock::time_point at) {
  if (!lastChange_ || at > *lastChange_) lastChange_ = at;
}

std::optional<WatchSchedule::Clock::time_point> WatchSchedule::DueAt() const {
  if (writing_ || !lastChange_) return std::nullopt;
  return *lastChange_ + settle_;
}

bool WatchSchedule::StartWriteIfDue(Clock::time_point now) {
  const auto due = DueAt();
  if (!due || now < *due) return false;
  lastChange_.reset();
  writing_ = true;
  return true;
}

bool WatchSchedule::WriteEnded() {
  writing_ = false;
  return lastChange_.has_value();
}

}  // namespace zelvor::cli
