#include "platform/MessageLoop.h"

#include "platform/win32/Win32.h"
// After <windows.h>, whose types it builds on.
#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/win32/UniqueHandle.h"

namespace zelvor::platform {

namespace {

using win32::UniqueHandle;

constexpr UINT CloseRequestMessage = WM_APP + 1;
// The waitable timer's expiry, carried into the queue so that it is handled in
// order with everything else; wParam holds the period's generation.
constexpr UINT DelayExpiredMessage = WM_APP + 2;
constexpr UINT_PTR DelayTimerId = 1;

// A window timer fires on the system tick, 15.6 ms unless some program has
// raised the clock, and never sooner than USER_TIMER_MINIMUM (10 ms). Shorter
// delays (the 1 ms pause after every EEPROM frame) would stretch tenfold or
// more, so they run on a high-resolution waitable timer instead.
constexpr std::chrono::milliseconds WindowTimerFloor{16};

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, from Windows 10 1803 on; older
// mingw-w64 headers lack it.
constexpr DWORD HighResolutionTimer = 0x00000002;

constexpr wchar_t WindowClassName[] = L"ZelvorMessageLoop";

// Where the console's control handler, which runs on a thread of its own,
// posts the close request.
std::atomic<HWND> closeRequestTarget{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const HWND target = closeRequestTarget.load();
  // Without a loop to take the request, the default handler ends the process.
  return target != nullptr && ::PostMessageW(target, CloseRequestMessage, 0, 0);
}

DWORD WaitTimeout(std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return 0;
  if (wait.count() >= static_cast<long long>(INFINITE)) return INFINITE - 1;
  return static_cast<DWORD>(wait.count());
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

class Win32MessageLoop final : public MessageLoop {
 public:
  explicit Win32MessageLoop(Handlers handlers) : handlers_(std::move(handlers)) {
    RegisterWindowClass();
    window_.reset(::CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), this));
    if (!window_) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "cannot create the message window");
    }
    shortTimer_.reset(
        ::CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS));
    if (shortTimer_) {
      shortTimerIsFine_ = true;
    } else {
      shortTimer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    }
    closeRequestTarget.store(window_.get());
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }

  ~Win32MessageLoop() override {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    HWND mine = window_.get();
    closeRequestTarget.compare_exchange_strong(mine, nullptr);
    StopDelay();
    // DestroyWindow, run as the members go, still sends the window procedure
    // messages; they must not reach a loop that is half gone.
    ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }

  void ProcessMessages() override {
    PostDelayIfExpired();
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  void SetDelayInterval(std::chrono::milliseconds interval) override {
    delayInterval_ = interval;
    // A running timer restarts with the new interval, as a window timer does
    // when SetTimer is called again.
    if (delayEnabled_) StartDelay();
  }

  void SetDelayEnabled(bool enabled) override {
    if (enabled == delayEnabled_) return;
    delayEnabled_ = enabled;
    if (enabled) {
      StartDelay();
    } else {
      StopDelay();
    }
  }

  bool DelayEnabled() const override { return delayEnabled_; }

  void WaitForMessage(std::chrono::milliseconds maxWait) override {
    // A window timer wakes the wait through QS_TIMER; the waitable timer is
    // waited on beside the queue. MWMO_INPUTAVAILABLE returns at once for
    // messages already in the queue, not only for ones that came since the
    // last look at it.
    const HANDLE timer = shortTimerRunning_ ? shortTimer_.get() : nullptr;
    const DWORD result =
        ::MsgWaitForMultipleObjectsEx(timer ? 1 : 0, timer ? &timer : nullptr, WaitTimeout(maxWait),
                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (timer && result == WAIT_OBJECT_0) PostDelayExpired();
  }

 private:
  static void RegisterWindowClass() {
    static std::once_flag registered;
    std::call_once(registered, [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = WindowProcedure;
      windowClass.hInstance = ::GetModuleHandleW(nullptr);
      windowClass.lpszClassName = WindowClassName;
      ::RegisterClassExW(&windowClass);
    });
  }

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32MessageLoop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->Handle(message, wParam)) return 0;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  bool Handle(UINT message, WPARAM wParam) {
    switch (message) {
      case CloseRequestMessage:
        if (handlers_.onCloseRequest) handlers_.onCloseRequest();
        return true;
      case WM_TIMER:
        if (wParam != DelayTimerId) return false;
        // A tick generated just before the timer was stopped is not a tick.
        if (delayEnabled_ && !shortTimerRunning_) Tick();
        return true;
      case DelayExpiredMessage:
        if (wParam != generation_) return true;
        expiryPosted_ = false;
        if (!delayEnabled_ || !shortTimerRunning_) return true;
        // Wine's waitable timers can expire a fraction of a millisecond
        // early; a pause the board relies on must never be shorter than asked.
        if (const auto now = std::chrono::steady_clock::now(); now < periodDue_) {
          ArmShortTimer(std::chrono::duration_cast<std::chrono::microseconds>(periodDue_ - now));
          return true;
        }
        periodDue_ = std::chrono::steady_clock::now() + ShortInterval();
        Tick();
        return true;
      default:
        return false;
    }
  }

  void Tick() {
    if (handlers_.onDelayTick) handlers_.onDelayTick();
  }

  void StartDelay() {
    StopDelay();
    ++generation_;
    expiryPosted_ = false;
    if (delayInterval_ < WindowTimerFloor && shortTimer_) {
      if (!shortTimerIsFine_) fineClock_.emplace();
      periodDue_ = std::chrono::steady_clock::now() + ShortInterval();
      shortTimerRunning_ = ArmShortTimer(ShortInterval());
      if (shortTimerRunning_) return;
      fineClock_.reset();
    }
    ::SetTimer(window_.get(), DelayTimerId, static_cast<UINT>(WaitTimeout(delayInterval_)),
               nullptr);
  }

  std::chrono::milliseconds ShortInterval() const {
    return std::max(delayInterval_, std::chrono::milliseconds{1});
  }

  // Expires after `first`, then every interval, until cancelled.
  bool ArmShortTimer(std::chrono::microseconds first) {
    LARGE_INTEGER due;
    // Negative: relative to now, in units of 100 ns.
    due.QuadPart = -static_cast<LONGLONG>(std::max<long long>(first.count(), 1)) * 10;
    return ::SetWaitableTimer(shortTimer_.get(), &due, static_cast<LONG>(ShortInterval().count()),
                              nullptr, nullptr, FALSE) != 0;
  }

  void StopDelay() {
    if (shortTimerRunning_) ::CancelWaitableTimer(shortTimer_.get());
    shortTimerRunning_ = false;
    fineClock_.reset();
    if (window_) ::KillTimer(window_.get(), DelayTimerId);
  }

  // The waitable timer signals but posts nothing by itself; its expiry is
  // turned into a message wherever the loop looks at it, so it reaches the
  // handler through the queue like a window timer's tick.
  void PostDelayIfExpired() {
    if (shortTimerRunning_ && ::WaitForSingleObject(shortTimer_.get(), 0) == WAIT_OBJECT_0) {
      PostDelayExpired();
    }
  }

  // Like WM_TIMER, at most one tick waits in the queue: periods that ran out
  // while nobody pumped make one late tick, not a burst.
  void PostDelayExpired() {
    if (expiryPosted_) return;
    expiryPosted_ = ::PostMessageW(window_.get(), DelayExpiredMessage, generation_, 0) != 0;
  }

  Handlers handlers_;
  UniqueWindow window_;
  // Auto-reset, so that each period's expiry is seen once.
  UniqueHandle shortTimer_;
  bool shortTimerIsFine_ = false;
  bool shortTimerRunning_ = false;
  std::optional<FineSystemClock> fineClock_;
  std::chrono::milliseconds delayInterval_{10};
  // When the short timer's current period ends by the program's own clock.
  std::chrono::steady_clock::time_point periodDue_{};
  bool delayEnabled_ = false;
  WPARAM generation_ = 0;
  bool expiryPosted_ = false;
};

}  // namespace

std::unique_ptr<MessageLoop> CreateConsoleMessageLoop(MessageLoop::Handlers handlers) {
  return std::make_unique<Win32MessageLoop>(std::move(handlers));
}

}  // namespace zelvor::platform
