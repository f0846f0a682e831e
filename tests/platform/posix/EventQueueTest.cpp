/*
 * Drives a real event queue with SIGINT raised on the calling thread and with wakes sent from a
 * second thread. The queue is created before the signal is raised, because its handler must be in
 * place: SIGINT by default ends the process. Waits are then timed against their deadlines, while
 * callback counters show that handling happens in DispatchPending.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/EventQueue.h"

namespace zelvor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EventQueueTest, InterruptArrivesThroughTheQueue) {
  int interrupts = 0;
  auto queue = CreateEventQueue([&] { ++interrupts; });
  ::raise(SIGINT);
  // The handler has run by the time raise returns, so the interrupt is already waiting here. The
  // 5s bound is half the 10s deadline, which leaves room for a slow machine.
  const auto start = Clock::now();
  queue->WaitUntil(Clock::now() + 10s);
  EXPECT_LT(Clock::now() - start, 5s) << "the interrupt wakes the wait";
  EXPECT_EQ(interrupts, 0) << "handled only by a dispatch";
  queue->DispatchPending();
  // With nothing new waiting, a second dispatch must leave the count at 1.
  queue->DispatchPending();
  EXPECT_EQ(interrupts, 1);
}

// Another thread's wake ends a wait in progress, or the next one, and only
// that one: a queue with the interrupt and one without alike.
TEST(EventQueueTest, AWakeFromAnotherThreadEndsOneWait) {
  for (const bool withInterrupt : {false, true}) {
    SCOPED_TRACE(withInterrupt ? "with the interrupt" : "without the interrupt");
    auto queue = withInterrupt ? CreateEventQueue([] {}) : CreateEventQueue();
    // The sleep lets the wait below begin first, though a wake that came earlier would end it too.
    std::thread waker([&queue] {
      std::this_thread::sleep_for(50ms);
      queue->Wake();
    });
    auto deadline = Clock::now() + 60s;
    queue->WaitUntil(deadline);
    EXPECT_LT(Clock::now(), deadline) << "woken before the deadline";
    waker.join();

    queue->Wake();
    // Two wakes must not end two waits, so the 20ms wait below has to last its full time.
    queue->Wake();
    deadline = Clock::now() + 60s;
    queue->WaitUntil(deadline);
    EXPECT_LT(Clock::now(), deadline) << "a wake before the wait is kept for it";
    deadline = Clock::now() + 20ms;
    queue->WaitUntil(deadline);
    EXPECT_GE(Clock::now(), deadline) << "the wakes were used up by the wait before";
  }
}

TEST(EventQueueTest, AQueueMadeInsideAnotherTakesTheInterruptAndHandsItBack) {
  struct Case {
    const char* name;
    bool innerDispatches;
  } cases[] = {
      {"handled while the inner queue lives", true},
      {"still waiting when the inner queue goes", false},
  };
  for (const Case& c : cases) {
    int outer = 0;
    int inner = 0;
    auto outerQueue = CreateEventQueue([&] { ++outer; });
    {
      // The block destroys this queue before the outer one dispatches again.
      auto innerQueue = CreateEventQueue([&] { ++inner; });
      ::raise(SIGINT);
      // Whichever queue looks, the inner one has the interrupt.
      if (c.innerDispatches) outerQueue->DispatchPending();
      EXPECT_EQ(inner, c.innerDispatches ? 1 : 0) << c.name;
      EXPECT_EQ(outer, 0) << c.name;
    }
    outerQueue->DispatchPending();
    EXPECT_EQ(outer, 1) << c.name << ": the outer queue has it once the inner one goes";
    ::raise(SIGINT);
    outerQueue->DispatchPending();
    EXPECT_EQ(outer, 2) << c.name;
  }
}

}  // namespace
}  // namespace zelvor::platform
