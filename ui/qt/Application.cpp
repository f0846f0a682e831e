#include "ui/qt/Application.h"

#include <QMessageBox>

#include <chrono>

#include "platform/qt/QtEventQueue.h"

namespace zelvor::ui {

namespace {

// Long enough that an idle program does not wake for nothing; events and due
// timers end the wait anyway.
constexpr std::chrono::hours IdleWait{1};

}  // namespace

Application::Application() : queue_(platform::CreateQtEventQueue()), pump_(*queue_) {
  pump_.SetLookInterval(PumpLookInterval);
}

Application::Application(std::unique_ptr<platform::EventQueue> queue, MessagePump::NowFunction now)
    : queue_(std::move(queue)), pump_(*queue_, std::move(now)) {}

void Application::Run() {
  while (!terminated_) {
    Guard([this] { pump_.ProcessMessages(); });
    if (!terminated_) pump_.WaitForMessage(IdleWait);
  }
}

void Application::ShowException(const std::exception& error) {
  QMessageBox::critical(mainWindow_, title_, QString::fromUtf8(error.what()));
}

}  // namespace zelvor::ui
