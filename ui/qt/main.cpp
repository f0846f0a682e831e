#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/qt/Application.h"
#include "ui/qt/LoaderWindow.h"

namespace {

// Set to anything, the window tells every change a user could see on
// stderr, one line each: how a test driving the program from outside reads
// the status line without a screen reader.
constexpr char ReportVariable[] = "ZELVOR_WINDOW_REPORT";

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument counts, and it is the file's: Qt is shown none
  // of them, so that no path is taken for one of its options.
  const std::string firstArgument = argc > 1 ? argv[1] : "";
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("zelvor-bootloader"));
  // The installed theme's icon when there is one, else the program's own.
  QIcon icon;
  for (const char* size : {"16", "32", "48"}) {
    icon.addFile(QStringLiteral(":/icons/zelvor-bootloader-%1.png").arg(QLatin1String(size)));
  }
  icon.addFile(QStringLiteral(":/icons/zelvor-bootloader.png"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zelvor-bootloader"), icon));

  zelvor::ui::Application Application;
  Application.SetTitle(QStringLiteral("Zelvor Bootloader"));
  {
    zelvor::ui::LoaderWindow frmBootloader(Application, firstArgument);
    if (const char* report = std::getenv(ReportVariable); report != nullptr && *report != '\0') {
      frmBootloader.Report = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
      };
    }
    frmBootloader.Show();
    Application.Run();
  }
  return 0;
}
