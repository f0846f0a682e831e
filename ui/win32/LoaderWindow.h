#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "download/LoaderView.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "platform/win32/Win32.h"
#include "ui/shared/FocusLoan.h"
#include "ui/shared/LoaderController.h"
#include "ui/win32/Application.h"
#include "ui/win32/ControlIds.h"
#include "ui/win32/Controls.h"
#include "ui/win32/WinHandles.h"

namespace zelvor::ui {

// The loader window: its controls as LoaderLayout lays them out, the loader
// view the engine drives, and the handlers of its buttons, timers and
// closing, which hand the behaviour to the LoaderController both windows share.
class LoaderWindow final : public LoaderSurface {
 public:
  LoaderWindow(Application& application, std::wstring firstArgument,
               BoardSearch search = SearchSystemForBoard,
               SerialPortFactory createPort = platform::CreateSerialPort);
  ~LoaderWindow() override;
  LoaderWindow(const LoaderWindow&) = delete;
  LoaderWindow& operator=(const LoaderWindow&) = delete;

  HWND Handle() const { return window_.get(); }
  HWND Control(std::string_view name) const { return controls_[LayoutIndex(name)]; }
  HWND Tooltip() const { return tooltip_.get(); }
  TfrmBootloader& Engine() { return frm_; }
  const GaugeControl& Gauge() const { return ggeDownload; }
  bool StartUpArmed() const { return controller_.StartUpArmed(); }
  LoaderController& Controller() { return controller_; }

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

  void FormCreate() {}
  void FormActivate() { controller_.FormActivate(); }
  void btnWriteClick() { controller_.btnWriteClick(); }
  void btnBrowseClick();
  void btnCloseClick() { controller_.btnCloseClick(); }
  void tmrStartUpTimer() { controller_.tmrStartUpTimer(); }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Places every control and sizes the window for dpi; the table's numbers
  // are for 96.
  void ApplyLayout(int dpi);
  void ShowDefaultButton(HWND button);
  // Tab's move: the focus, and the edit box's text selected.
  void MoveFocus(HWND target);
  // The control that keys go to: the focus while the window is active,
  // otherwise the one activation will give the focus to.
  HWND KeyboardControl() const;
  void PutKeyboardOn(HWND control);
  void EnableButton(std::string_view name, bool enabled);
  void ShowStatusTip(const std::wstring& text);

  Application& Application_;
  TfrmBootloader frm_;
  LoaderController controller_;
  FocusLoan<HWND> focusLoan_;
  int dpi_ = LayoutDpi;
  // Where activation puts the focus: the control that had it when the window
  // was last deactivated, or where the window has put the keyboard since.
  HWND lastFocus_ = nullptr;
  // The window from its first message on; window_ owns it once made.
  HWND hwnd_ = nullptr;

  // Declared before the window, so that they outlive the controls that use them.
  UniqueFont font_;
  GaugeControl ggeDownload;
  UniqueWindow window_;
  std::array<HWND, LoaderLayout.size()> controls_{};
  UniqueWindow tooltip_;
};

}  // namespace zelvor::ui
