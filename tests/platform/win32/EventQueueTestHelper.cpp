#include "tests/platform/EventQueueTestHelper.h"

#include <utility>

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/win32/Win32.h"
#include "platform/win32/WindowClass.h"

namespace zelvor::testing {

std::unique_ptr<platform::EventQueue> CreateQueue(std::function<void()> onInterrupt) {
  return platform::CreateEventQueue(std::move(onInterrupt));
}

bool QueuesTakeTheInterrupt() { return true; }

void RaiseInterrupt() {
  // The system hands a process Ctrl+C by starting kernel32's CtrlRoutine on a
  // new thread of it, which calls the console control handlers; so does this,
  // for this process alone. GenerateConsoleCtrlEvent needs a console, which a
  // program run by ctest under Wine lacks, and on one it would reach every
  // process attached, the test runner too.
  static const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  ASSERT_NE(routine, nullptr) << "kernel32 has no CtrlRoutine";
  const HANDLE thread =
      ::CreateThread(nullptr, 0, routine,
                     reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_C_EVENT)), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Once the handlers have returned, the queue's has posted the interrupt.
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

// A wake is a message posted to the thread, there until a dispatch takes it.
bool AWaitUsesUpItsWakes() { return false; }

namespace {

class Win32ThreadMessages final : public ThreadMessages {
 public:
  Win32ThreadMessages() {
    platform::win32::RegisterWindowClass(
        platform::win32::WindowClassOf(WindowClassName, WindowProcedure));
    window_ = ::CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) throw std::runtime_error("cannot create the test's window");
  }
  ~Win32ThreadMessages() override { ::DestroyWindow(window_); }
  Win32ThreadMessages(const Win32ThreadMessages&) = delete;
  Win32ThreadMessages& operator=(const Win32ThreadMessages&) = delete;

  bool Post() override { return ::PostMessageW(window_, WM_APP, 0, 0) != 0; }

  int Handled() const override { return handled_; }

  bool QueueIsEmpty() const override {
    MSG message;
    return ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) == 0;
  }

 private:
  static constexpr wchar_t WindowClassName[] = L"ZelvorTestWindow";

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = platform::win32::WindowObject<Win32ThreadMessages>(window, message, lParam);
    if (self != nullptr && message == WM_APP) {
      ++self->handled_;
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  int handled_ = 0;
};

}  // namespace

std::unique_ptr<ThreadMessages> ThreadMessages::Create() {
  return std::make_unique<Win32ThreadMessages>();
}

}  // namespace zelvor::testing
