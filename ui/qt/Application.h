#pragma once

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <stdexcept>

#include "download/MessagePump.h"
#include "platform/EventQueue.h"

namespace zelvor::ui {

// The Linux program's application object over the QApplication that main
// makes: the thread's queue over Qt's events, the message pump the engine
// and the loop share, the message loop and the error box.
class Application {
 public:
  Application();
  // On a queue and clock of the caller's, for tests.
  Application(std::unique_ptr<platform::EventQueue> queue, MessagePump::NowFunction now);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  platform::EventQueue& Queue() { return *queue_; }
  MessagePump& Pump() { return pump_; }

  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

  // Pumps until Terminate has been asked for; a loop already asked to end
  // returns once the handler that asked has returned. The pump, not Qt's
  // own loop, runs it: the loader's timers tick only from the pump, as on
  // Windows.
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
  std::unique_ptr<platform::EventQueue> queue_;
  MessagePump pump_;
  QString title_;
  QWidget* mainWindow_ = nullptr;
  bool terminated_ = false;
};

}  // namespace zelvor::ui
