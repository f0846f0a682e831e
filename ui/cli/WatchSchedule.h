#pragma once

#include <chrono>
#include <optional>

namespace zelvor::cli {

// When a watched file is to be written. A build writes its output in several
// steps, or writes a new file and renames it over the old one; each step is a
// change, and only the file as the last step left it is worth writing. So a
// write falls due once no change has been seen for the settle time. Changes
// seen while a write runs call for one more write, once they have settled.
// The times come from the caller, so any clock drives it.
class WatchSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WatchSchedule(std::chrono::milliseconds settle) : settle_(settle) {}

  // A change of the file was seen at `at`.
  void Changed(Clock::time_point at);

  // When the write the changes call for falls due; nothing when none is
  // called for, or while a write runs.
  std::optional<Clock::time_point> DueAt() const;

  // True when a write is due at `now`; the write is then taken as started.
  bool StartWriteIfDue(Clock::time_point now);

  // The write has ended. True when the file changed while it ran: another
  // write then falls due once the file has settled.
  bool WriteEnded();

  bool Writing() const { return writing_; }

 private:
  std::chrono::milliseconds settle_;
  // The last change not yet written.
  std::optional<Clock::time_point> lastChange_;
  bool writing_ = false;
};

}  // namespace zelvor::cli
