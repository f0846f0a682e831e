#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/EventQueue.h"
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

TEST(EventQueueTest, DispatchesEveryWaitingMessageOfTheThread) {
  auto loop = CreateEventQueue();
  CountingWindow window;
  ASSERT_NE(window.get(), nullptr);
  CountingWindow::handled = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(::PostMessageW(window.get(), WM_APP, 0, 0));
  loop->DispatchPending();
  EXPECT_EQ(CountingWindow::handled, 5);
  EXPECT_TRUE(QueueIsEmpty());
}

TEST(EventQueueTest, WaitBlocksOnTheQueue) {
  auto loop = CreateEventQueue();
  CountingWindow window;
  ASSERT_NE(window.get(), nullptr);
  CountingWindow::handled = 0;

  auto start = Clock::now();
  loop->WaitUntil(Clock::now() + 100ms);
  EXPECT_GE(Clock::now() - start, 95ms) << "nothing came, so the whole wait passed";

  // A message posted from another thread, as the console's Ctrl+C handler
  // posts its request, ends the wait.
  std::thread poster([target = window.get()] {
    std::this_thread::sleep_for(50ms);
    ::PostMessageW(target, WM_APP, 0, 0);
  });
  start = Clock::now();
  loop->WaitUntil(Clock::now() + 60s);
  const auto waited = Clock::now() - start;
  poster.join();
  EXPECT_LT(waited, 30s);
  EXPECT_EQ(CountingWindow::handled, 0) << "the wait handles nothing itself";
  loop->DispatchPending();
  EXPECT_EQ(CountingWindow::handled, 1);

  // A message already looked at but still waiting ends the next wait at once.
  ASSERT_TRUE(::PostMessageW(window.get(), WM_APP, 0, 0));
  ASSERT_FALSE(QueueIsEmpty());
  start = Clock::now();
  loop->WaitUntil(Clock::now() + 60s);
  EXPECT_LT(Clock::now() - start, 30s);
  loop->DispatchPending();
  EXPECT_EQ(CountingWindow::handled, 2);
}

// Another thread's wake ends a wait in progress, or the next one, and only
// that one; it is no message for a window or the filter.
TEST(EventQueueTest, AWakeFromAnotherThreadEndsOneWait) {
  auto loop = CreateEventQueue();
  int filtered = 0;
  loop->SetMessageFilter([&filtered](void*) {
    ++filtered;
    return false;
  });
  std::thread waker([&loop] {
    std::this_thread::sleep_for(50ms);
    loop->Wake();
  });
  auto deadline = Clock::now() + 60s;
  loop->WaitUntil(deadline);
  EXPECT_LT(Clock::now(), deadline) << "woken before the deadline";
  waker.join();
  loop->DispatchPending();

  loop->Wake();
  deadline = Clock::now() + 60s;
  loop->WaitUntil(deadline);
  EXPECT_LT(Clock::now(), deadline) << "a wake before the wait is kept for it";
  loop->DispatchPending();
  EXPECT_EQ(filtered, 0);
  EXPECT_TRUE(QueueIsEmpty());
  deadline = Clock::now() + 20ms;
  loop->WaitUntil(deadline);
  EXPECT_GE(Clock::now(), deadline) << "the wake was used up by the dispatch";
}

}  // namespace
}  // namespace zelvor::platform
