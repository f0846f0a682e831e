#include "platform/win32/Win32.h"
// After <windows.h>, whose types it builds on.
#include <shellapi.h>

#include <memory>
#include <string>

#include "ui/win32/Application.h"
#include "ui/win32/LoaderWindow.h"
#include "ui/win32/StatusServerHost.h"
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
  // The status channel starts once the application window exists and before
  // the loader window, so its announcement names the application window.
  auto statusServerHost = std::make_unique<zelvor::ui::StatusServerHost>(Application);
  Application.SetTitle(zelvor::ui::WindowCaption);
  {
    zelvor::ui::LoaderWindow frmBootloader(Application, FirstArgument());
    frmBootloader.Controller().PublishLoaderOn = [&statusServerHost] {
      statusServerHost->StatusServer().WritePacket(u"[loader]on");
    };
    frmBootloader.Show();
    Application.Run();
    // The loop has ended and the window has closed: the status channel stops
    // before the window goes.
    statusServerHost.reset();
  }
  return 0;
}
