#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Win32.h"
#include "ui/shared/ProgramLoop.h"
#include "ui/win32/WinHandles.h"

namespace zelvor::ui {

// The program's application object: the thread's message queue and pump, a
// hidden top-level window of its own that other programs can address (the
// status channel broadcasts its handle), the title, the message loop and the
// error box for whatever a handler lets escape.
class Application final : public ProgramLoop {
 public:
  // Sees a message of the application window before anything else does,
  // with the result already 0; true when it has handled the message.
  using WindowHook =
      std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

  Application();
  ~Application() override;

  void SetTitle(std::wstring_view title);
  const std::wstring& Title() const { return title_; }
  HWND Handle() const { return window_.get(); }

  // Hooks stay until unhooked by the number HookMainWindow gave.
  int HookMainWindow(WindowHook hook);
  void UnhookMainWindow(int id);

  // The window whose controls take Tab, Enter, Escape and Alt+key the way a
  // dialog's do, in every pump, and which owns the error box.
  void SetMainWindow(HWND window);
  HWND MainWindow() const { return mainWindow_; }

  void ShowException(const std::exception& error) override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::wstring title_;
  std::vector<std::pair<int, WindowHook>> hooks_;
  int nextHookId_ = 1;
  HWND mainWindow_ = nullptr;
  UniqueWindow window_;
};

}  // namespace zelvor::ui
