#include "platform/Terminal.h"

#include "platform/win32/Win32.h"

namespace zelvor::platform {

namespace {

// The console's mode outlives the program, so the one it had is put back on
// the way out, or the shell that started us would keep our settings.
class VirtualTerminalOutput {
 public:
  VirtualTerminalOutput() : console_(::GetStdHandle(STD_ERROR_HANDLE)) {
    // A file or pipe has no console mode; a console without VT processing
    // (before Windows 10) would print the escape codes as text.
    if (console_ == nullptr || console_ == INVALID_HANDLE_VALUE) return;
    if (::GetConsoleMode(console_, &originalMode_) == 0) return;
    const DWORD wanted =
        originalMode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    enabled_ = wanted == originalMode_ || ::SetConsoleMode(console_, wanted) != 0;
    changed_ = enabled_ && wanted != originalMode_;
  }
  ~VirtualTerminalOutput() {
    if (changed_) ::SetConsoleMode(console_, originalMode_);
  }
  VirtualTerminalOutput(const VirtualTerminalOutput&) = delete;
  VirtualTerminalOutput& operator=(const VirtualTerminalOutput&) = delete;

  bool enabled() const { return enabled_; }

 private:
  HANDLE console_;
  DWORD originalMode_ = 0;
  bool enabled_ = false;
  bool changed_ = false;
};

}  // namespace

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool StandardErrorIsTerminal() {
  static const VirtualTerminalOutput output;
  return output.enabled();
}

// A write to a pipe whose reader left fails with ERROR_NO_DATA and raises
// nothing, so there is nothing to turn off.
void KeepRunningWhenOutputCloses() {}

}  // namespace zelvor::platform
