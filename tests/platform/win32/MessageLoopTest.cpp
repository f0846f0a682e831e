#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MessageLoop.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A window of the test's own on the same thread, standing for the clicks and
// paints a real window would have waiting.
class CountingWindow {
 public:
  CountingWindow() {
    static const ATOM windowClass = [] {
      WNDCLASSEXW description{};
      description.cbSize = sizeof description;
      description.lpfnWndProc = Procedure;
      description.hInstance = ::GetModuleHandleW(nullptr);
      description.lpszClassName = L"ZelvorTestWindow";
      return ::RegisterClassExW(&description);
    }();
    window_ =
        ::CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass)), L"", 0,
                          0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  ~CountingWindow() { ::DestroyWindow(window_); }
  CountingWindow(const CountingWindow&) = delete;
  CountingWindow& operator=(const CountingWindow&) = delete;

  HWND get() const { return window_; }
  static inline int handled = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
      ++handled;
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_;
};

bool QueueIsEmpty() {
  MSG message;
  return ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) == 0;
}

class DelayTimerTest : public ::testing::TestWithParam<std::chrono::milliseconds> {};

// Below a system tick the delay runs on the waitable timer, above it on the
// window timer; each tick must come through the queue, and only through it.
TEST_P(DelayTimerTest, TicksThroughThePumpAfterItsInterval) {
  const auto interval = GetParam();
  int ticks = 0;
  std::unique_ptr<MessageLoop> loop;
  loop = CreateConsoleMessageLoop({{}, [&] {
                                     ++ticks;
                                     loop->SetDelayEnabled(false);
                                   }});
  loop->SetDelayInterval(interval);
  const auto start = Clock::now();
  loop->SetDelayEnabled(true);
  int waits = 0;
  while (loop->DelayEnabled() && waits < 100) {
    loop->WaitForMessage(10s);
    EXPECT_EQ(ticks, 0) << "the wait handles nothing itself";
    loop->ProcessMessages();
    ++waits;
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_GE(Clock::now() - start, interval);
  EXPECT_LE(waits, 3) << "the wait blocks until the timer is due";
  EXPECT_TRUE(QueueIsEmpty());
}

TEST_P(DelayTimerTest, KeepsTickingUntilDisabledAndNotAfter) {
  const auto interval = GetParam();
  int ticks = 0;
  auto loop = CreateConsoleMessageLoop({{}, [&] { ++ticks; }});
  loop->SetDelayInterval(interval);
  const auto start = Clock::now();
  loop->SetDelayEnabled(true);
  for (int waits = 0; ticks < 3 && waits < 100; ++waits) {
    loop->WaitForMessage(10s);
    loop->ProcessMessages();
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(Clock::now() - start, 3 * interval);

  // Let a few more periods run out unpumped and their tick reach the queue,
  // then stop the timer: whatever they left behind is no tick.
  std::this_thread::sleep_for(3 * interval);
  loop->WaitForMessage(0ms);
  loop->SetDelayEnabled(false);
  loop->ProcessMessages();
  loop->WaitForMessage(3 * interval);
  loop->ProcessMessages();
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(loop->DelayEnabled());
}

INSTANTIATE_TEST_SUITE_P(Intervals, DelayTimerTest, ::testing::Values(1ms, 5ms, 20ms, 50ms),
                         [](const auto& info) {
                           return std::to_string(info.param.count()) + "ms";
                         });

TEST(MessageLoopTest, NewIntervalRestartsARunningTimer) {
  int ticks = 0;
  std::unique_ptr<MessageLoop> loop;
  loop = CreateConsoleMessageLoop({{}, [&] {
                                     ++ticks;
                                     loop->SetDelayEnabled(false);
                                   }});
  loop->SetDelayInterval(60s);
  loop->SetDelayEnabled(true);
  const auto start = Clock::now();
  loop->SetDelayInterval(20ms);
  while (loop->DelayEnabled() && Clock::now() - start < 30s) {
    loop->WaitForMessage(60s);
    loop->ProcessMessages();
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_LT(Clock::now() - start, 30s) << "the old interval no longer runs";
}

TEST(MessageLoopTest, PumpDispatchesEveryWaitingMessageOfTheThread) {
  auto loop = CreateConsoleMessageLoop({});
  CountingWindow window;
  ASSERT_NE(window.get(), nullptr);
  CountingWindow::handled = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(::PostMessageW(window.get(), WM_APP, 0, 0));
  loop->ProcessMessages();
  EXPECT_EQ(CountingWindow::handled, 5);
  EXPECT_TRUE(QueueIsEmpty());
}

TEST(MessageLoopTest, WaitBlocksOnTheQueue) {
  auto loop = CreateConsoleMessageLoop({});
  CountingWindow window;
  ASSERT_NE(window.get(), nullptr);
  CountingWindow::handled = 0;

  auto start = Clock::now();
  loop->WaitForMessage(100ms);
  EXPECT_GE(Clock::now() - start, 95ms) << "nothing came, so the whole wait passed";

  // A message posted from another thread, as the console's Ctrl+C handler
  // posts its request, ends the wait.
  std::thread poster([target = window.get()] {
    std::this_thread::sleep_for(50ms);
    ::PostMessageW(target, WM_APP, 0, 0);
  });
  start = Clock::now();
  loop->WaitForMessage(60s);
  const auto waited = Clock::now() - start;
  poster.join();
  EXPECT_LT(waited, 30s);
  EXPECT_EQ(CountingWindow::handled, 0) << "the wait handles nothing itself";
  loop->ProcessMessages();
  EXPECT_EQ(CountingWindow::handled, 1);

  // A message already looked at but still waiting ends the next wait at once.
  ASSERT_TRUE(::PostMessageW(window.get(), WM_APP, 0, 0));
  ASSERT_FALSE(QueueIsEmpty());
  start = Clock::now();
  loop->WaitForMessage(60s);
  EXPECT_LT(Clock::now() - start, 30s);
  loop->ProcessMessages();
  EXPECT_EQ(CountingWindow::handled, 2);
}

}  // namespace
}  // namespace zelvor::platform
