/*
 * Implements two window classes: a panel that paints a bevel and relays its children's
 * notifications to its parent, and a gauge that paints a percentage bar. The gauge's setters
 * change the model first; when the model reports a change, Changed updates the window text and
 * invalidates the window, and the drawing waits for WM_PAINT. Both procedures find their data in
 * the window's user data, put there from the creation parameter: a bevel value for the panel, the
 * GaugeControl object for the gauge.
 */
#include "ui/win32/Controls.h"

#include <string>

#include "platform/win32/WindowClass.h"

namespace zelvor::ui {

namespace {

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The panel's bevel rides in as its creation parameter.
  platform::win32::WindowObject<void>(window, message, lParam);
  switch (message) {
    // The children's notifications belong to the window that handles them;
    // a panel is only where they sit.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      // The parent's answer is returned as well as the message passed, because the WM_CTLCOLOR
      // messages expect a brush back. Through nested panels the message climbs one parent at a
      // time.
      return ::SendMessageW(::GetParent(window), message, wParam, lParam);
    case WM_ERASEBKGND:
      // Claims the background as erased: painting fills the whole client area, and a separate
      // erase before it would only flicker.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      // WM_PRINTCLIENT brings the DC to draw on in wParam; WM_PAINT has none to offer, so zero is
      // passed.
      const PaintDc dc(window, message == WM_PRINTCLIENT ? wParam : 0);
      RECT client;
      ::GetClientRect(window, &client);
      ::FillRect(dc.get(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
      switch (static_cast<Bevel>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        case Bevel::None:
          break;
        case Bevel::RaisedLowered:
          ::DrawEdge(dc.get(), &client, BDR_RAISEDOUTER | BDR_SUNKENINNER, BF_RECT);
          break;
        case Bevel::Raised:
          ::DrawEdge(dc.get(), &client, BDR_RAISEDOUTER | BDR_RAISEDINNER, BF_RECT);
          break;
      }
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void RegisterControlClasses() {
  WNDCLASSEXW panel = platform::win32::WindowClassOf(PanelClass, PanelProcedure);
  // A bevel follows the edges, so a change of size must repaint the whole panel and not just the
  // strip uncovered. The gauge, copied from this class below, needs the same for its centred text.
  panel.style = CS_HREDRAW | CS_VREDRAW;
  panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  platform::win32::RegisterWindowClass(panel);

  WNDCLASSEXW gauge = panel;
  gauge.lpfnWndProc = GaugeControl::WindowProcedure;
  gauge.lpszClassName = GaugeClass;
  platform::win32::RegisterWindowClass(gauge);
}

COLORREF ColorRef(GaugeColor color) {
  const auto rgb = static_cast<std::uint32_t>(color);
  // The enumeration holds red in the high byte and COLORREF holds it in the low one: 0x123456
  // becomes 0x00563412.
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

HWND GaugeControl::Create(HWND parent, int id, const RECT& bounds) {
  RegisterControlClasses();
  window_ = ::CreateWindowExW(0, GaugeClass, L"0%", WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              ::GetModuleHandleW(nullptr), this);
  return window_;
}

void GaugeControl::SetMax(std::uint32_t maximum) {
  if (model_.SetMax(maximum)) Changed(true);
}

void GaugeControl::SetPosition(std::uint32_t position) {
  if (model_.SetPosition(position)) Changed(true);
}

void GaugeControl::SetColor(GaugeColor color) {
  if (model_.SetColor(color)) Changed(false);
}

void GaugeControl::Changed(bool percentMayHaveMoved) {
  // Without a window, before Create or after the parent has destroyed it, the model alone keeps
  // the new value.
  if (window_ == nullptr) return;
  if (percentMayHaveMoved) {
    ::SetWindowTextW(window_, (std::to_wstring(model_.Percent()) + L"%").c_str());
  }
  ::InvalidateRect(window_, nullptr, FALSE);
}

void GaugeControl::SetFont(HFONT font) {
  // The caller keeps ownership of this font and it must outlive its use here; only the unsmoothed
  // copy in textFont_ belongs to the gauge. If no copy can be made, Paint falls back to this font,
  // and without one to the system's GUI font.
  font_ = font;
  LOGFONTW logFont{};
  if (font == nullptr || ::GetObjectW(font, sizeof logFont, &logFont) == 0) {
    textFont_.reset();
    return;
  }
  logFont.lfQuality = NONANTIALIASED_QUALITY;
  textFont_.reset(::CreateFontIndirectW(&logFont));
}

void GaugeControl::Paint(HDC dc) {
  RECT client;
  ::GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  if (width <= 0 || height <= 0) return;

  const UniqueMemoryDc bar(::CreateCompatibleDC(dc));
  const UniqueBitmap barBitmap(::CreateCompatibleBitmap(dc, width, height));
  // Destruction runs in reverse order of declaration, so the selection ends before the bitmap
  // goes, and the bitmap before its DC. GDI does not delete a bitmap that is still selected.
  const Selected barSelected(bar.get(), barBitmap.get());
  // The division rounds down: 150 pixels at 33 percent fill 49. The empty part starts at that same
  // pixel, so the two rectangles leave no gap.
  const int filled = width * model_.Percent() / 100;
  const RECT filledPart{0, 0, filled, height};
  const RECT emptyPart{filled, 0, width, height};
  const UniqueBrush barBrush(::CreateSolidBrush(ColorRef(model_.Color())));
  ::FillRect(bar.get(), &filledPart, barBrush.get());
  ::FillRect(bar.get(), &emptyPart, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));

  // White text on black, laid over the bar with XOR: white pixels invert
  // what lies beneath, black ones leave it.
  const UniqueMemoryDc text(::CreateCompatibleDC(dc));
  const UniqueBitmap textBitmap(::CreateCompatibleBitmap(dc, width, height));
  const Selected textSelected(text.get(), textBitmap.get());
  ::FillRect(text.get(), &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  HFONT font = textFont_ ? textFont_.get() : font_;
  const Selected fontSelected(text.get(),
                              font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetTextColor(text.get(), RGB(255, 255, 255));
  ::SetBkMode(text.get(), TRANSPARENT);
  std::wstring percent = std::to_wstring(model_.Percent()) + L"%";
  RECT textRect = client;
  ::DrawTextW(text.get(), percent.c_str(), static_cast<int>(percent.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::BitBlt(bar.get(), 0, 0, width, height, text.get(), 0, 0, SRCINVERT);

  ::BitBlt(dc, 0, 0, width, height, bar.get(), 0, 0, SRCCOPY);
}

LRESULT CALLBACK GaugeControl::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  auto* self = platform::win32::WindowObject<GaugeControl>(window, message, lParam);
  // Messages arrive before CreateWindowExW returns, so the handle is taken from the first one that
  // carries the object.
  if (message == WM_NCCREATE && self != nullptr) self->window_ = window;
  if (self != nullptr) {
    switch (message) {
      case WM_SETFONT:
        self->SetFont(reinterpret_cast<HFONT>(wParam));
        if (LOWORD(lParam) != 0) ::InvalidateRect(window, nullptr, FALSE);
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(self->font_);
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT: {
        const PaintDc dc(window, message == WM_PRINTCLIENT ? wParam : 0);
        self->Paint(dc.get());
        return 0;
      }
      // The last message a window gets. Cutting the link both ways keeps the procedure from
      // reaching the object afterwards, and the setters from using a dead handle.
      case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        break;
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace zelvor::ui
