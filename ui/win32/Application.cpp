/*
 * Keeps a hidden top-level window and offers its messages to the registered hooks in turn, falling
 * back to the default procedure when none handles one. Queued messages for the main window and its
 * children are tried with the dialog manager; until SetMainWindow names a window, that step is
 * skipped and the error box has no owner. The base class runs the loop and calls ShowException for
 * what a guarded handler throws.
 */
#include "ui/win32/Application.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "platform/win32/WindowClass.h"

#include "platform/win32/Utf16.h"

namespace zelvor::ui {

namespace {

constexpr wchar_t ApplicationClass[] = L"ZelvorApplication";

// When the conversion from UTF-8 gives nothing, each byte keeps its low seven bits, so 0xE9 shows
// as 0x69, an "i", and the box still has readable ASCII.
std::wstring ErrorText(const std::exception& error) {
  if (auto wide = platform::win32::WideFromUtf8(error.what())) return *wide;
  std::wstring text;
  for (const char* c = error.what(); *c != '\0'; ++c) text += static_cast<wchar_t>(*c & 0x7F);
  return text;
}

}  // namespace

Application::Application() : ProgramLoop(platform::CreateEventQueue()) {
  Pump().SetLookInterval(PumpLookInterval);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  platform::win32::RegisterWindowClass(
      platform::win32::WindowClassOf(ApplicationClass, WindowProcedure));
  // Top-level, not message-only: broadcasts reach only top-level windows.
  window_.reset(::CreateWindowExW(0, ApplicationClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), this));
  if (!window_) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "cannot create the application window");
  }
  Queue().SetMessageFilter([this](void* message) {
    auto* msg = static_cast<MSG*>(message);
    if (mainWindow_ == nullptr) return false;
    if (msg->hwnd != mainWindow_ && !::IsChild(mainWindow_, msg->hwnd)) return false;
    // IsDialogMessageW dispatches what it processes, so a message it answers true for must not be
    // dispatched a second time.
    return ::IsDialogMessageW(mainWindow_, msg) != 0;
  });
}

Application::~Application() {
  // The filter captures this, and the queue belongs to the base class, which outlives the members
  // here.
  Queue().SetMessageFilter({});
  // DestroyWindow, run as the members go, still sends the procedure messages.
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void Application::SetTitle(std::wstring_view title) {
  title_ = title;
  ::SetWindowTextW(window_.get(), title_.c_str());
}

int Application::HookMainWindow(WindowHook hook) {
  hooks_.emplace_back(nextHookId_, std::move(hook));
  // Numbers rise from 1 and are not reused, so unhooking an old one removes nothing.
  return nextHookId_++;
}

void Application::UnhookMainWindow(int id) {
  std::erase_if(hooks_, [id](const auto& entry) { return entry.first == id; });
}

void Application::SetMainWindow(HWND window) { mainWindow_ = window; }

void Application::ShowException(const std::exception& error) {
  ::MessageBoxW(mainWindow_, ErrorText(error).c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK Application::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  auto* self = platform::win32::WindowObject<Application>(window, message, lParam);
  if (self != nullptr && !self->hooks_.empty()) {
    LRESULT result = 0;
    // A hook may unhook itself or another while it runs.
    const auto hooks = self->hooks_;
    // Hooks run in the order they were added. One removed during the loop still sees this message
    // from the copy; one added waits for the next.
    for (const auto& [id, hook] : hooks) {
      if (hook(message, wParam, lParam, result)) return result;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zelvor::ui
