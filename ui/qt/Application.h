#pragma once

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

#include "ui/shared/ProgramLoop.h"

namespace zelvor::ui {

// The Linux program's application object over the QApplication that main
// makes: the thread's queue over Qt's events, the message pump the engine
// and the loop share, the message loop and the error box.
class Application final : public ProgramLoop {
 public:
  Application();
  // On a queue and clock of the caller's, for tests.
  Application(std::unique_ptr<platform::EventQueue> queue, MessagePump::NowFunction now);

  void SetTitle(const QString& title) { title_ = title; }
  const QString& Title() const { return title_; }
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

  void ShowException(const std::exception& error) override;

 private:
  QString title_;
  QWidget* mainWindow_ = nullptr;
};

}  // namespace zelvor::ui
