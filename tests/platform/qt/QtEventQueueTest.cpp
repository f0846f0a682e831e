// What Qt's queue does beyond the contract the shared tests hold it to: its
// waits end on Qt's own timers, and keep short deadlines.
#include "platform/qt/QtEventQueue.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <chrono>

namespace zelvor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(QtEventQueueTest, WaitsAtLeastUntilTheDeadlineWhenNothingArrives) {
  const auto queue = CreateQtEventQueue();
  // What Qt queued while starting is the pump's to handle first.
  queue->DispatchPending();
  for (const auto wait : {300us, 1000us, 15000us}) {
    const auto deadline = Clock::now() + wait;
    queue->WaitUntil(deadline);
    EXPECT_GE(Clock::now(), deadline) << wait.count() << " us";
  }
}

// A window's timers (a caret's blink, a retry queued for later) are Qt's,
// not the pump's: one falling due ends a wait, as a Windows timer's message
// does, and fires only when the pump dispatches.
TEST(QtEventQueueTest, AQtTimerFallingDueEndsTheWaitAndFiresOnlyInADispatch) {
  const auto queue = CreateQtEventQueue();
  queue->DispatchPending();
  int fired = 0;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
  timer.start(20ms);
  // An hour: only the timer can end the wait before the test's time-out.
  const auto deadline = Clock::now() + 1h;
  queue->WaitUntil(deadline);
  EXPECT_LT(Clock::now(), deadline);
  EXPECT_EQ(fired, 0) << "the wait handles nothing itself";
  queue->DispatchPending();
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace zelvor::platform
