/*
 * Exercises the console message loop through its two callbacks, the close request and the delay
 * tick, with a raised SIGINT and a real timer. WaitForMessage blocks and ProcessMessages runs the
 * callbacks, so the tests pair the two and count.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include "platform/MessageLoop.h"

namespace zelvor::platform {
namespace {

using namespace std::chrono_literals;

TEST(MessageLoopTest, DelayTimerTicksThroughThePumpAfterItsInterval) {
  int ticks = 0;
  // Declared before it is assigned, since the tick callback captures it by reference and uses it
  // to stop the timer.
  std::unique_ptr<MessageLoop> loop;
  loop = CreateConsoleMessageLoop({{}, [&] {
                                     ++ticks;
                                     loop->SetDelayEnabled(false);
                                   }});
  loop->SetDelayInterval(30ms);
  const auto start = std::chrono::steady_clock::now();
  loop->SetDelayEnabled(true);
  loop->ProcessMessages();
  EXPECT_EQ(ticks, 0) << "not due yet";
  int waits = 0;
  while (loop->DelayEnabled() && waits < 100) {
    loop->WaitForMessage(10s);
    loop->ProcessMessages();
    ++waits;
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  // One 10s wait covers the 30ms interval; up to 3 tolerate early returns, while a spinning wait
  // would run towards 100.
  EXPECT_LE(waits, 3) << "the wait blocks until the timer is due";
}

TEST(MessageLoopTest, InterruptArrivesAsCloseRequest) {
  int closes = 0;
  auto loop = CreateConsoleMessageLoop({[&] { ++closes; }, {}});
  ::raise(SIGINT);
  const auto start = std::chrono::steady_clock::now();
  loop->WaitForMessage(10s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the interrupt wakes the wait";
  EXPECT_EQ(closes, 0) << "handled only by the pump";
  loop->ProcessMessages();
  loop->ProcessMessages();
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace zelvor::platform
