#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "download/MessagePump.h"
#include "platform/EventQueue.h"
#include "platform/win32/Win32.h"
#include "ui/win32/WinHandles.h"

namespace zelvor::ui {

// The program's application object: the thread's message queue and pump, a
// hidden top-level window of its own that other programs can address (the
// status channel broadcasts its handle), the title, the message loop and the
// error box for whatever a handler lets escape.
class Application {
 public:
  // Sees a message of the application window before anything else does,
  // with the result already 0; true when it has handled the message.
  using WindowHook =
      std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void SetTitle(std::wstring_view title);
  const std::wstring& Title() const { return title_; }
  HWND Handle() const { return window_.get(); }

  // Hooks stay until unhooked by the number HookMainWindow gave.
  int HookMainWindow(WindowHook hook);
  void UnhookMainWindow(int id);

  platform::EventQueue& Queue() { return *queue_; }
  MessagePump& Pump() { return pump_; }

  // The window whose controls take Tab, Enter, Escape and Alt+key the way a
  // dialog's do, in every pump, and which owns the error box.
  void SetMainWindow(HWND window);
  HWND MainWindow() const { return mainWindow_; }

  // Pumps until Terminate has been asked for; a loop already asked to end
  // returns once the handler that asked has returned.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  void ShowException(const std::exception& error);

  // Runs a handler; what it throws ends it, is shown, and the program goes on.
  template <typename Handler>
  void Guard(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowException(std::runtime_error("Unknown error"));
    }
  }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::unique_ptr<platform::EventQueue> queue_;
  MessagePump pump_;
  std::wstring title_;
  std::vector<std::pair<int, WindowHook>> hooks_;
  int nextHookId_ = 1;
  HWND mainWindow_ = nullptr;
  bool terminated_ = false;
  UniqueWindow window_;
};

}  // namespace zelvor::ui
