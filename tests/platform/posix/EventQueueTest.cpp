#include <signal.h>

#include <gtest/gtest.h>

#include "platform/EventQueue.h"

namespace zelvor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EventQueueTest, InterruptArrivesThroughTheQueue) {
  int interrupts = 0;
  auto queue = CreateEventQueue([&] { ++interrupts; });
  ::raise(SIGINT);
  const auto start = Clock::now();
  queue->WaitUntil(Clock::now() + 10s);
  EXPECT_LT(Clock::now() - start, 5s) << "the interrupt wakes the wait";
  EXPECT_EQ(interrupts, 0) << "handled only by a dispatch";
  queue->DispatchPending();
  queue->DispatchPending();
  EXPECT_EQ(interrupts, 1);
}

TEST(EventQueueTest, AQueueMadeInsideAnotherTakesTheInterruptUntilItGoes) {
  int outer = 0;
  int inner = 0;
  auto outerQueue = CreateEventQueue([&] { ++outer; });
  {
    auto innerQueue = CreateEventQueue([&] { ++inner; });
    ::raise(SIGINT);
    innerQueue->DispatchPending();
    outerQueue->DispatchPending();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
  }
  ::raise(SIGINT);
  outerQueue->DispatchPending();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 1);
}

}  // namespace
}  // namespace zelvor::platform
