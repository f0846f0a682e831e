// The pump's timers on this platform's real queue and clock: the same tests
// on every platform, since the timer bookkeeping is written once and only the
// wait beneath it differs.
#include <gtest/gtest.h>

#include <thread>

#include "download/MessagePump.h"
#include "platform/EventQueue.h"

namespace zelvor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The coarsest timer tick of the platforms the pump runs on.
constexpr auto SystemTick = 16ms;

class RealPumpTimerTest : public ::testing::TestWithParam<std::chrono::milliseconds> {
 protected:
  std::unique_ptr<platform::EventQueue> queue = platform::CreateEventQueue();
  MessagePump pump{*queue};
};

// Below a system tick (the 1 ms EEPROM pause) and above it (the 20 ms reset
// pulse, the 500 ms error pause): each tick comes only through the pump.
TEST_P(RealPumpTimerTest, TicksThroughThePumpAfterItsInterval) {
  const auto interval = GetParam();
  int ticks = 0;
  PumpTimer timer(pump, [&] {
    ++ticks;
    timer.SetEnabled(false);
  });
  timer.SetInterval(interval);
  const auto start = Clock::now();
  timer.SetEnabled(true);
  pump.ProcessMessages();
  for (int waits = 0; timer.Enabled() && waits < 100; ++waits) {
    pump.WaitForMessage(10s);
    EXPECT_EQ(ticks, 0) << "the wait handles nothing itself";
    // A wait that ends early spins the pump; one that ends late is only a
    // busy machine. A system timer may end a wait up to one tick early.
    EXPECT_GE(Clock::now() - start + SystemTick, interval)
        << "the wait blocks until the timer is due (wait " << waits << ")";
    pump.ProcessMessages();
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_GE(Clock::now() - start, interval) << "never before its interval";
}

TEST_P(RealPumpTimerTest, KeepsTickingUntilDisabledAndNotAfter) {
  const auto interval = GetParam();
  int ticks = 0;
  PumpTimer timer(pump, [&] { ++ticks; });
  timer.SetInterval(interval);
  const auto start = Clock::now();
  timer.SetEnabled(true);
  for (int waits = 0; ticks < 3 && waits < 100; ++waits) {
    pump.WaitForMessage(10s);
    pump.ProcessMessages();
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(Clock::now() - start, 3 * interval);

  // Several periods run out unpumped: one late tick, not a burst. (Whether a
  // pump right after it ticks again depends on how soon it comes, which a busy
  // machine decides; the fake clock's tests pin that down.)
  std::this_thread::sleep_for(3 * interval);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 4);
  timer.SetEnabled(false);
  pump.WaitForMessage(3 * interval);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 4);
}

INSTANTIATE_TEST_SUITE_P(Intervals, RealPumpTimerTest, ::testing::Values(1ms, 5ms, 20ms, 50ms),
                         [](const auto& info) {
                           return std::to_string(info.param.count()) + "ms";
                         });

TEST(RealPumpTest, NewIntervalRestartsARunningTimer) {
  auto queue = platform::CreateEventQueue();
  MessagePump pump(*queue);
  int ticks = 0;
  PumpTimer timer(pump, [&] {
    ++ticks;
    timer.SetEnabled(false);
  });
  // Were the old hour still running, the test's time limit would end it
  // long before the tick.
  timer.SetInterval(1h);
  timer.SetEnabled(true);
  const auto start = Clock::now();
  timer.SetInterval(20ms);
  while (timer.Enabled()) {
    pump.WaitForMessage(1h);
    pump.ProcessMessages();
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_GE(Clock::now() - start, 20ms - SystemTick) << "the new interval runs";
}

TEST(RealPumpTest, WaitWithoutTimersLastsItsTime) {
  auto queue = platform::CreateEventQueue();
  MessagePump pump(*queue);
  const auto start = Clock::now();
  pump.WaitForMessage(30ms);
  EXPECT_GE(Clock::now() - start, 30ms) << "nothing came, so the whole wait passed";
}

}  // namespace
}  // namespace zelvor
