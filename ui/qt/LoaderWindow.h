#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "download/TfrmBootloader.h"
#include "ui/qt/Application.h"
#include "ui/qt/Controls.h"
#include "ui/shared/ControlLayout.h"
#include "ui/shared/FocusLoan.h"
#include "ui/shared/LoaderController.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvor::ui {

// The loader window on Linux: the controls of LoaderLayout as Qt widgets, the
// loader view the engine drives, and the handlers of its buttons and
// closing, which hand the behaviour to the LoaderController the Windows
// window uses too.
class LoaderWindow final : public QWidget, public LoaderSurface {
 public:
  LoaderWindow(Application& application, std::filesystem::path firstArgument,
               BoardSearch search = SearchSystemForBoard,
               SerialPortFactory createPort = platform::CreateSerialPort);
  ~LoaderWindow() override;

  QWidget* Control(std::string_view name) const { return controls_[LayoutIndex(name)]; }
  GaugeWidget& Gauge() const { return *gauge_; }
  TfrmBootloader& Engine() { return frm_; }
  LoaderController& Controller() { return controller_; }
  bool StartUpArmed() const { return controller_.StartUpArmed(); }
  QString StatusText() const;
  QString StatusTip() const;

  // What Browse shows: the system's file dialog, filtered to HEX files. A
  // test puts its own answer here; nothing means the user cancelled.
  std::function<std::optional<QString>()> ChooseFile;
  // Told of each change the user can see (status, reason, gauge, buttons,
  // focus) as a line, for whatever drives the program from outside.
  std::function<void(const std::string& line)> Report;

  // First display: centred on the screen, btnWrite focused, FormActivate.
  void Show();

  void SetStatusText(const std::string& text) override;
  // The reason becomes the status line's tooltip until the next status text.
  void SetStatusReason(const std::string& reason) override;
  void SetGaugeMax(std::uint32_t maximum) override;
  void SetGaugeProgress(std::uint32_t position) override;
  void SetGaugeColor(GaugeColor color) override;
  void SetWriteEnabled(bool enabled) override;
  void SetCloseEnabled(bool enabled) override;
  void CloseWindow() override;

  std::filesystem::path FileBoxText() const override;
  void ShowFileBoxText(const std::filesystem::path& text) override;
  void EndMessageLoop() override { Application_.Terminate(); }
  void Guard(const std::function<void()>& handler) override { Application_.Guard(handler); }

  void FormActivate() { controller_.FormActivate(); }
  void btnWriteClick() { controller_.btnWriteClick(); }
  void btnBrowseClick();
  void btnCloseClick() { controller_.btnCloseClick(); }
  void tmrStartUpTimer() { controller_.tmrStartUpTimer(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void EnableButton(std::string_view name, bool enabled);
  // The next control after at that Tab would move to; none when there is none.
  QWidget* NextTabStop(QWidget* at) const;
  // A focused button is the one Enter presses; elsewhere it is btnWrite.
  void FocusMoved(QWidget* now);
  void Tell(std::string_view what, const std::string& value) const;
  void TellGauge() const;
  std::string NameOf(const QWidget* control) const;

  Application& Application_;
  TfrmBootloader frm_;
  LoaderController controller_;
  FocusLoan<QWidget*> focusLoan_;
  std::array<QWidget*, LoaderLayout.size()> controls_{};
  QLabel* lblStat_ = nullptr;
  QLineEdit* txtFile_ = nullptr;
  // A Linux file name is bytes and need not be UTF-8, which the file box's
  // text is: what was put there as a path, and the text shown for it, so
  // that the text, while unchanged, still names the file by its own bytes.
  std::filesystem::path shownPath_;
  QString shownText_;
  GaugeWidget* gauge_ = nullptr;
  QMetaObject::Connection focusWatch_;
};

// A label's width: the table's, or its text's where the desktop's font needs
// more, up to the next control on its right. room is the distance to it.
int LabelWidth(int tableWidth, int textWidth, int room);

}  // namespace zelvor::ui
