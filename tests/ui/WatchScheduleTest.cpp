#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/cli/WatchSchedule.h"

namespace zelvor::cli {
namespace {

using namespace std::chrono_literals;
using Clock = WatchSchedule::Clock;
using std::chrono::milliseconds;

// A watch run on a millisecond clock of the test's own: the changes are seen
// at the given times, each write takes writeLasts, and the result is when the
// writes started, with whether each one ended with a change seen during it.
struct Writes {
  std::vector<milliseconds> starts;
  std::vector<bool> changedDuring;
};

Writes Simulate(milliseconds settle, std::vector<milliseconds> changes, milliseconds writeLasts) {
  const Clock::time_point zero{};
  WatchSchedule schedule(settle);
  Writes run;
  // Past the end of the run while no write runs.
  milliseconds writeEnds = 1h;
  for (milliseconds t{0}; t <= 5s; ++t) {
    for (const milliseconds change : changes) {
      if (change == t) schedule.Changed(zero + t);
    }
    if (writeEnds == t) {
      run.changedDuring.push_back(schedule.WriteEnded());
    }
    if (schedule.StartWriteIfDue(zero + t)) {
      run.starts.push_back(t);
      writeEnds = t + writeLasts;
    }
  }
  return run;
}

TEST(WatchScheduleTest, WritesOnceTheFileHasSettled) {
  struct Case {
    const char* name;
    milliseconds settle;
    std::vector<milliseconds> changes;
    milliseconds writeLasts;
    std::vector<milliseconds> starts;
    std::vector<bool> changedDuring;
  } cases[] = {
      {"one change", 300ms, {0ms}, 10ms, {300ms}, {false}},
      {"a burst within the settle time", 300ms, {0ms, 100ms, 200ms, 250ms}, 10ms, {550ms}, {false}},
      {"changes further apart than the settle time",
       300ms,
       {0ms, 400ms},
       10ms,
       {300ms, 700ms},
       {false, false}},
      {"a change as the write falls due puts it off", 300ms, {0ms, 300ms}, 10ms, {600ms}, {false}},
      {"no settle time", 0ms, {5ms}, 10ms, {5ms}, {false}},
      // Written again as soon as the write ends, the change having settled by then.
      {"a change early in a write", 300ms, {0ms, 400ms}, 500ms, {300ms, 800ms}, {true, false}},
      // Written again once the change has settled, after the write ended.
      {"a change late in a write", 300ms, {0ms, 750ms}, 500ms, {300ms, 1050ms}, {true, false}},
      {"several changes in a write give one more",
       300ms,
       {0ms, 350ms, 500ms, 700ms},
       500ms,
       {300ms, 1000ms},
       {true, false}},
  };
  for (const Case& c : cases) {
    const Writes run = Simulate(c.settle, c.changes, c.writeLasts);
    EXPECT_EQ(run.starts, c.starts) << c.name;
    EXPECT_EQ(run.changedDuring, c.changedDuring) << c.name;
  }
}

TEST(WatchScheduleTest, DueOnlyWhenAChangeWaitsAndNoWriteRuns) {
  const Clock::time_point zero{};
  WatchSchedule schedule(300ms);
  EXPECT_FALSE(schedule.DueAt());
  schedule.Changed(zero + 10ms);
  EXPECT_EQ(schedule.DueAt(), zero + 310ms);
  // A change seen late but stamped earlier does not pull the write forward.
  schedule.Changed(zero + 5ms);
  EXPECT_EQ(schedule.DueAt(), zero + 310ms);
  ASSERT_TRUE(schedule.StartWriteIfDue(zero + 310ms));
  EXPECT_TRUE(schedule.Writing());
  schedule.Changed(zero + 320ms);
  EXPECT_FALSE(schedule.DueAt()) << "nothing falls due while a write runs";
  EXPECT_FALSE(schedule.StartWriteIfDue(zero + 2s));
  EXPECT_TRUE(schedule.WriteEnded());
  EXPECT_EQ(schedule.DueAt(), zero + 620ms);
  ASSERT_TRUE(schedule.StartWriteIfDue(zero + 620ms));
  EXPECT_FALSE(schedule.WriteEnded());
  EXPECT_FALSE(schedule.DueAt());
}

}  // namespace
}  // namespace zelvor::cli
