// The calling thread's real queue, held to the contract of
// platform/EventQueue.h: the same tests on every platform and on Qt's queue,
// with what reaches the queue from outside made to come by
// EventQueueTestHelper.h.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventQueue.h"
#include "tests/platform/EventQueueTestHelper.h"

namespace zelvor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EventQueueTest, DispatchesEverythingWaitingForTheThread) {
  int interrupts = 0;
  auto queue = testing::CreateQueue([&] { ++interrupts; });
  auto messages = testing::ThreadMessages::Create();
  if (messages) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(messages->Post());
  }
  const bool interrupted = testing::QueuesTakeTheInterrupt();
  if (interrupted) testing::RaiseInterrupt();
  queue->DispatchPending();
  EXPECT_EQ(interrupts, interrupted ? 1 : 0);
  if (messages) {
    EXPECT_EQ(messages->Handled(), 5);
    EXPECT_TRUE(messages->QueueIsEmpty());
  }
  const auto deadline = Clock::now() + 20ms;
  queue->WaitUntil(deadline);
  EXPECT_GE(Clock::now(), deadline) << "nothing was left waiting";
}

// A wait lasts to its deadline while nothing comes, and ends at once for what
// is already waiting or comes from another thread, as the console's Ctrl+C
// handler posts its request; only a dispatch handles it.
TEST(EventQueueTest, WaitBlocksOnTheQueue) {
  int interrupts = 0;
  auto queue = testing::CreateQueue([&] { ++interrupts; });
  auto messages = testing::ThreadMessages::Create();

  auto start = Clock::now();
  queue->WaitUntil(Clock::now() + 100ms);
  EXPECT_GE(Clock::now() - start, 95ms) << "nothing came, so the whole wait passed";

  struct Arrival {
    const char* name;
    std::function<void()> send;
    std::function<int()> handled;
  };
  std::vector<Arrival> arrivals;
  if (testing::QueuesTakeTheInterrupt()) {
    arrivals.push_back({"the interrupt", testing::RaiseInterrupt, [&] { return interrupts; }});
  }
  if (messages) {
    arrivals.push_back({"a window message", [&] { EXPECT_TRUE(messages->Post()); },
                        [&] { return messages->Handled(); }});
  }
  for (const Arrival& arrival : arrivals) {
    SCOPED_TRACE(arrival.name);
    arrival.send();
    // A look at the thread's own queue, where it has one, marks what waits as
    // seen; it still ends the next wait.
    if (messages) {
      ASSERT_FALSE(messages->QueueIsEmpty());
    }
    // An hour's deadline: a wait that ignored what came would outlast the
    // test's time limit, so ending before the deadline is the whole check.
    auto deadline = Clock::now() + 1h;
    queue->WaitUntil(deadline);
    EXPECT_LT(Clock::now(), deadline) << "what was waiting ends the wait";
    EXPECT_EQ(arrival.handled(), 0) << "handled only by a dispatch";
    queue->DispatchPending();
    queue->DispatchPending();
    EXPECT_EQ(arrival.handled(), 1);

    std::thread sender([&arrival] {
      std::this_thread::sleep_for(50ms);
      arrival.send();
    });
    deadline = Clock::now() + 1h;
    queue->WaitUntil(deadline);
    const bool early = Clock::now() < deadline;
    sender.join();
    EXPECT_TRUE(early) << "what came ends the wait";
    EXPECT_EQ(arrival.handled(), 1) << "the wait handles nothing itself";
    queue->DispatchPending();
    EXPECT_EQ(arrival.handled(), 2);
  }
}

// Another thread's wake ends a wait in progress, or the next one, and only
// that one: it is no message for a window or the filter. A queue with the
// interrupt and one without alike.
TEST(EventQueueTest, AWakeFromAnotherThreadEndsOneWait) {
  for (const bool withInterrupt : {false, true}) {
    for (const int wakes : {1, 2}) {
      SCOPED_TRACE(withInterrupt ? "with the interrupt" : "without the interrupt");
      SCOPED_TRACE(std::to_string(wakes) + " wake(s) before a wait");
      if (withInterrupt && !testing::QueuesTakeTheInterrupt()) continue;
      auto queue = withInterrupt ? testing::CreateQueue([] {}) : testing::CreateQueue();
      auto messages = testing::ThreadMessages::Create();
      int filtered = 0;
      queue->SetMessageFilter([&filtered](void*) {
        ++filtered;
        return false;
      });

      std::thread waker([&queue] {
        std::this_thread::sleep_for(50ms);
        queue->Wake();
      });
      auto deadline = Clock::now() + 1h;
      queue->WaitUntil(deadline);
      EXPECT_LT(Clock::now(), deadline) << "woken before the deadline";
      waker.join();
      queue->DispatchPending();

      for (int i = 0; i < wakes; ++i) queue->Wake();
      deadline = Clock::now() + 1h;
      queue->WaitUntil(deadline);
      EXPECT_LT(Clock::now(), deadline) << "a wake before the wait is kept for it";
      if (testing::AWaitUsesUpItsWakes()) {
        deadline = Clock::now() + 20ms;
        queue->WaitUntil(deadline);
        EXPECT_GE(Clock::now(), deadline) << "the wakes were used up by the wait before";
      }
      queue->DispatchPending();
      EXPECT_EQ(filtered, 0);
      if (messages) {
        EXPECT_TRUE(messages->QueueIsEmpty());
      }
      deadline = Clock::now() + 20ms;
      queue->WaitUntil(deadline);
      EXPECT_GE(Clock::now(), deadline) << "the wakes were used up by the dispatch";
    }
  }
}

TEST(EventQueueTest, AQueueMadeInsideAnotherTakesTheInterruptAndHandsItBack) {
  if (!testing::QueuesTakeTheInterrupt()) GTEST_SKIP() << "this queue takes no interrupt";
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
    auto outerQueue = testing::CreateQueue([&] { ++outer; });
    {
      auto innerQueue = testing::CreateQueue([&] { ++inner; });
      testing::RaiseInterrupt();
      // Whichever queue looks, the inner one has the interrupt.
      if (c.innerDispatches) outerQueue->DispatchPending();
      EXPECT_EQ(inner, c.innerDispatches ? 1 : 0) << c.name;
      EXPECT_EQ(outer, 0) << c.name;
    }
    outerQueue->DispatchPending();
    EXPECT_EQ(outer, 1) << c.name << ": the outer queue has it once the inner one goes";
    testing::RaiseInterrupt();
    outerQueue->DispatchPending();
    EXPECT_EQ(outer, 2) << c.name;
  }
}

}  // namespace
}  // namespace zelvor::platform
