#include "platform/EventQueue.h"

#include "platform/win32/Win32.h"
// After <windows.h>, whose types it builds on.
#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WindowClass.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;
using win32::UniqueHandle;

constexpr UINT InterruptMessage = WM_APP + 1;
// Posted to the queue's thread rather than to a window: a queue without the
// interrupt has no window, and the wake needs none.
constexpr UINT WakeMessage = WM_APP + 2;

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, from Windows 10 1803 on; older
// mingw-w64 headers lack it.
constexpr DWORD HighResolutionTimer = 0x00000002;

// Waits shorter than the system tick (15.6 ms unless some program raised the
// clock) would stretch to a whole tick on an ordinary timer: the 1 ms pause
// after every EEPROM frame would take ten times as long.
constexpr std::chrono::milliseconds SystemTick{16};
// How much before a deadline a wait wakes to wait out the rest awake.
constexpr std::chrono::microseconds WakeEarly{150};

constexpr wchar_t WindowClassName[] = L"ZelvorEventQueue";

// Where the console's control handler, which runs on a thread of its own,
// posts the interrupt.
std::atomic<HWND> interruptTarget{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const HWND target = interruptTarget.load();
  // Without a queue to take the interrupt, the default handler ends the process.
  return target != nullptr && ::PostMessageW(target, InterruptMessage, 0, 0);
}

struct WindowDeleter {
  void operator()(HWND window) const { ::DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// Raises the system clock to 1 ms for as long as it lives; only needed where
// waitable timers cannot be made high-resolution.
class FineSystemClock {
 public:
  FineSystemClock() : raised_(::timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~FineSystemClock() {
    if (raised_) ::timeEndPeriod(1);
  }
  FineSystemClock(const FineSystemClock&) = delete;
  FineSystemClock& operator=(const FineSystemClock&) = delete;

 private:
  bool raised_;
};

class Win32EventQueue final : public EventQueue {
 public:
  explicit Win32EventQueue(std::function<void()> onInterrupt)
      : onInterrupt_(std::move(onInterrupt)), thread_(::GetCurrentThreadId()) {
    // A thread has a message queue only from its first call that needs one,
    // and a message posted to it before that is lost.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS));
    if (timer_) {
      timerIsFine_ = true;
    } else {
      timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    }
    if (!onInterrupt_) return;
    RegisterWindowClass();
    window_.reset(::CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), this));
    if (!window_) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "cannot create the message window");
    }
    previousTarget_ = interruptTarget.exchange(window_.get());
    if (previousTarget_ == nullptr) ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }

  ~Win32EventQueue() override {
    if (!window_) return;
    HWND mine = window_.get();
    interruptTarget.compare_exchange_strong(mine, previousTarget_);
    if (previousTarget_ == nullptr) {
      ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    } else {
      // An interrupt not dispatched yet would go with the window.
      MSG message;
      if (::PeekMessageW(&message, window_.get(), InterruptMessage, InterruptMessage, PM_REMOVE)) {
        interrupted_ = true;
      }
      if (interrupted_) ::PostMessageW(previousTarget_, InterruptMessage, 0, 0);
    }
    // DestroyWindow, run as the members go, still sends the window procedure
    // messages; they must not reach a queue that is half gone.
    ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }

  void DispatchPending() override {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.hwnd == nullptr && message.message == WakeMessage) continue;
      if (filter_ && filter_(&message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  void Wake() override { ::PostThreadMessageW(thread_, WakeMessage, 0, 0); }

  void SetMessageFilter(std::function<bool(void* message)> filter) override {
    filter_ = std::move(filter);
  }

  void WaitUntil(Clock::time_point deadline) override {
    // Wine's waitable timers can expire a fraction of a millisecond early; a
    // pause the board relies on must never be shorter than asked, so an early
    // expiry only arms the timer again for the rest.
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      // Timers fire late by up to the system's timer resolution (under Wine,
      // its server's millisecond), which would stretch the 1 ms pause of each
      // EEPROM frame by a third. The last stretch is waited out awake.
      if (left <= WakeEarly) {
        while (Clock::now() < deadline) ::SwitchToThread();
        return;
      }
      std::optional<FineSystemClock> fineClock;
      if (!timerIsFine_ && left < SystemTick) fineClock.emplace();
      const bool armed = timer_ && Arm(left - WakeEarly);
      const HANDLE timer = timer_.get();
      // MWMO_INPUTAVAILABLE returns at once for messages already in the
      // queue, not only for ones that came since the last look at it.
      const DWORD result = ::MsgWaitForMultipleObjectsEx(
          armed ? 1 : 0, armed ? &timer : nullptr,
          armed ? INFINITE
                : static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()),
          QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (result == WAIT_OBJECT_0 + (armed ? 1 : 0) || result == WAIT_FAILED) {
        if (armed) ::CancelWaitableTimer(timer);
        return;
      }
    }
  }

 private:
  static void RegisterWindowClass() {
    win32::RegisterWindowClass(win32::WindowClassOf(WindowClassName, WindowProcedure));
  }

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = win32::WindowObject<Win32EventQueue>(window, message, lParam);
    if (self != nullptr && message == InterruptMessage) {
      self->interrupted_ = true;
      self->onInterrupt_();
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  bool Arm(std::chrono::microseconds after) {
    LARGE_INTEGER due;
    // Negative: relative to now, in units of 100 ns.
    due.QuadPart = -static_cast<LONGLONG>(after.count()) * 10;
    return ::SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE) != 0;
  }

  std::function<void()> onInterrupt_;
  std::function<bool(void* message)> filter_;
  DWORD thread_;
  UniqueWindow window_;
  // The queue that had the interrupt before this one, to have it back.
  HWND previousTarget_ = nullptr;
  bool interrupted_ = false;
  UniqueHandle timer_;
  bool timerIsFine_ = false;
};

}  // namespace

std::unique_ptr<EventQueue> CreateEventQueue(std::function<void()> onInterrupt) {
  return std::make_unique<Win32EventQueue>(std::move(onInterrupt));
}

}  // namespace zelvor::platform
