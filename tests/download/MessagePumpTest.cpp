/*
 * Checks when a pump runs its timers, on a clock that moves through Advance and through the fake
 * queue's waits. One queue object supplies the time and records the waits and dispatches the tests
 * compare. A timer is built on the pump, given an interval and enabled; its handler then runs
 * inside ProcessMessages, not when the clock moves.
 */
#include <gtest/gtest.h>

#include <memory>

#include "download/MessagePump.h"
#include "tests/support/FakeEventQueue.h"

namespace zelvor {
namespace {

using namespace std::chrono_literals;

// The timer rules on a clock the test moves by hand.
class PumpTimerTest : public ::testing::Test {
 protected:
  void Advance(std::chrono::microseconds by) { queue.now += by; }

  testing::FakeEventQueue queue;
  MessagePump pump{queue, [this] { return queue.Now(); }};
};

TEST_F(PumpTimerTest, TicksOnlyFromThePumpAndNeverEarly) {
  int ticks = 0;
  PumpTimer timer(pump, [&] { ++ticks; });
  timer.SetInterval(10ms);
  timer.SetEnabled(true);
  Advance(9ms);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 0);
  Advance(1ms);
  EXPECT_EQ(ticks, 0) << "due, but only a pump runs it";
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 1);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 1) << "the next period counts from the tick";
}

TEST_F(PumpTimerTest, MissedPeriodsMakeOneLateTick) {
  int ticks = 0;
  PumpTimer timer(pump, [&] { ++ticks; });
  timer.SetInterval(10ms);
  timer.SetEnabled(true);
  // A hundred periods pass at once. The next tick is due at 1.010 s, counted from the late one, so
  // 9 ms more is too early.
  Advance(1s);
  pump.ProcessMessages();
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 1);
  Advance(9ms);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 1);
  Advance(1ms);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 2);
}

TEST_F(PumpTimerTest, RestartsOnEnableAndOnNewInterval) {
  int ticks = 0;
  PumpTimer timer(pump, [&] { ++ticks; });
  timer.SetInterval(10ms);
  timer.SetEnabled(true);
  Advance(8ms);
  // Set at 8 ms, even the same interval moves the due time from 10 ms to 18 ms, so a pump at 16 ms
  // ticks nothing.
  timer.SetInterval(10ms);
  Advance(8ms);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 0) << "a new interval starts the period afresh";
  timer.SetEnabled(false);
  Advance(1s);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  pump.ProcessMessages();
  EXPECT_EQ(ticks, 0) << "enabling starts a whole period";
}

TEST_F(PumpTimerTest, WaitEndsAtTheFirstDueTimer) {
  PumpTimer slow(pump, {});
  PumpTimer fast(pump, {});
  slow.SetInterval(50ms);
  fast.SetInterval(5ms);
  slow.SetEnabled(true);
  fast.SetEnabled(true);
  PumpTimer off(pump, {});
  off.SetInterval(1ms);  // disabled timers do not shorten a wait
  // The first wait ends at 5 ms for the fast timer; the second lasts the 45 ms left until the slow
  // one is due at 50 ms, whose tick then starts another 50 ms.
  pump.WaitForMessage(20ms);
  fast.SetEnabled(false);
  pump.WaitForMessage(1s);
  pump.ProcessMessages();
  pump.WaitForMessage(1s);
  EXPECT_EQ(queue.waits, (std::vector{5ms, 45ms, 50ms}));
}

TEST_F(PumpTimerTest, TickHandlersMayPumpAndRemoveTimers) {
  // A tick handler that runs a nested pump (as the start-up timer runs a
  // whole Write action) and a timer that goes away inside it.
  int outerTicks = 0;
  int doomedTicks = 0;
  std::unique_ptr<PumpTimer> doomed;
  PumpTimer outer(pump, [&] {
    ++outerTicks;
    outer.SetEnabled(false);
    // This timer is due at the same moment, so it is destroyed while the outer pass is still under
    // way, before its own turn.
    doomed.reset();
    pump.ProcessMessages();
  });
  doomed = std::make_unique<PumpTimer>(pump, [&] { ++doomedTicks; });
  PumpTimer after(pump, [&] { after.SetEnabled(false); });
  for (PumpTimer* timer : {&outer, &after}) {
    timer->SetInterval(1ms);
    timer->SetEnabled(true);
  }
  doomed->SetInterval(1ms);
  doomed->SetEnabled(true);
  Advance(1ms);
  pump.ProcessMessages();
  EXPECT_EQ(outerTicks, 1);
  EXPECT_EQ(doomedTicks, 0);
  EXPECT_FALSE(after.Enabled()) << "timers behind the removed one still tick";
}

TEST_F(PumpTimerTest, LooksAtTheQueueAtMostOnceAnIntervalButTicksEveryTime) {
  pump.SetLookInterval(1ms);
  int ticks = 0;
  PumpTimer timer(pump, [&] { ++ticks; });
  timer.SetInterval(0ms);
  timer.SetEnabled(true);
  for (int i = 0; i < 10; ++i) {
    pump.ProcessMessages();
    Advance(std::chrono::microseconds{150});
  }
  EXPECT_EQ(queue.dispatches, 2) << "at 0 and at 1.05 ms";
  EXPECT_EQ(ticks, 10) << "timers are the pump's own and cost nothing to look at";
  // The clock stands at 1.5 ms, only 0.45 ms after the last look, so the look interval alone would
  // not allow a third one yet.
  pump.WaitForMessage(0ms);
  pump.ProcessMessages();
  EXPECT_EQ(queue.dispatches, 3) << "a wait always ends with a look";
}

}  // namespace
}  // namespace zelvor
