#include "platform/win32/Win32.h"
// After <windows.h>, whose types it builds on.
#include <shellapi.h>

#include <memory>
#include <string>

#include "ui/win32/Application.h"
#include "ui/win32/BoardSearch.h"
#include "ui/win32/LoaderWindow.h"
#include "ui/win32/WinHandles.h"

namespace {

// Only the first argument counts; none reads as empty text.
std::wstring FirstArgument() {
  int count = 0;
  const std::unique_ptr<wchar_t*, zelvor::ui::LocalDeleter> arguments(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!arguments || count < 2) return {};
  return arguments.get()[1];
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  zelvor::ui::Application Application;
  // The status channel starts here, once the application window exists.
  Application.SetTitle(zelvor::ui::WindowCaption);
  {
    zelvor::ui::LoaderWindow frmBootloader(Application, FirstArgument(),
                                           zelvor::ui::MakeBoardPortSearch());
    frmBootloader.Show();
    Application.Run();
    // The status channel stops here, before the window goes.
  }
  return 0;
}
