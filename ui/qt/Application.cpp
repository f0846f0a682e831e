/*
 * Runs the program loop on Qt's event queue, with a look interval set for its pump, or on a given
 * queue and clock, and shows exceptions in a critical message box.
 */
#include "ui/qt/Application.h"

#include <QMessageBox>

#include "platform/qt/QtEventQueue.h"

namespace zelvor::ui {

Application::Application() : ProgramLoop(platform::CreateQtEventQueue()) {
  Pump().SetLookInterval(PumpLookInterval);
}

Application::Application(std::unique_ptr<platform::EventQueue> queue, MessagePump::NowFunction now)
    : ProgramLoop(std::move(queue), std::move(now)) {}

void Application::ShowException(const std::exception& error) {
  QMessageBox::critical(mainWindow_, title_, QString::fromUtf8(error.what()));
}

}  // namespace zelvor::ui
