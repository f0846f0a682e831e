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

}  // namespace
}  // namespace zelvor::platform
