#pragma once

#include <string>

#include "download/GaugeModel.h"
#include "platform/win32/Win32.h"
#include "ui/win32/ControlIds.h"
#include "ui/win32/WinHandles.h"

namespace zelvor::ui {

// Window classes of our own, for what the system's controls do not draw: a
// panel with bevels, which passes its children's notifications up to the
// window, and the progress gauge.
inline constexpr wchar_t PanelClass[] = L"ZelvorPanel";
inline constexpr wchar_t GaugeClass[] = L"ZelvorGauge";

// Registers both classes once per process.
void RegisterControlClasses();

COLORREF ColorRef(GaugeColor color);

// ggeDownload. The window's text is the percentage it shows, so that a screen
// reader reads what a sighted user sees.
class GaugeControl {
 public:
  GaugeControl() = default;
  GaugeControl(const GaugeControl&) = delete;
  GaugeControl& operator=(const GaugeControl&) = delete;

  // Makes the gauge's window; the parent destroys it.
  HWND Create(HWND parent, int id, const RECT& bounds);
  HWND Window() const { return window_; }

  void SetMax(std::uint32_t maximum);
  void SetPosition(std::uint32_t position);
  void SetColor(GaugeColor color);
  const GaugeModel& Model() const { return model_; }

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Paint(HDC dc);
  void Changed(bool percentMayHaveMoved);
  void SetFont(HFONT font);

  HWND window_ = nullptr;
  GaugeModel model_;
  // The window's font without smoothing: the text is drawn by inverting the
  // pixels beneath it, and a half-covered pixel has no inverse.
  UniqueFont textFont_;
  HFONT font_ = nullptr;
};

}  // namespace zelvor::ui
