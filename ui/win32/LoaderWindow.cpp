#include "ui/win32/LoaderWindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "download/StatusTexts.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/WindowClass.h"

namespace zelvor::ui {

namespace {

constexpr wchar_t LoaderWindowClass[] = L"ZelvorLoaderWindow";
constexpr int IconResource = 1;
constexpr UINT FocusMovedMessage = WM_APP + 1;
// Room for the long paths that Windows allows with the \\?\ prefix.
constexpr DWORD BrowsePathCapacity = 32768;

constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
// A layered window stays invisible until its attributes are set; the constructor sets alpha 255,
// fully opaque, right after creating it.
constexpr DWORD WindowExStyle = WS_EX_TOPMOST | WS_EX_LAYERED;

std::wstring Wide(const std::string& text) {
  if (auto wide = platform::win32::WideFromUtf8(text)) return *wide;
  return std::wstring(text.begin(), text.end());
}

std::wstring WindowText(HWND window) {
  // One more than the reported length, for the terminator: "abc" needs 4. The reported length may
  // exceed the real one, so the count actually copied sets the final size.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The face the window draws its texts in, at FontHeight.
constexpr std::wstring_view FontFace = L"Tahoma";

// Buttons show the hand pointer; the system's button class has no setting for it.
LRESULT CALLBACK HandCursorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR) {
  // Only the client area gets the hand. Returning TRUE ends the message, otherwise the default
  // handling would put the class's arrow back.
  if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

RECT Bounds(const ControlLayout& control, int dpi) {
  const int left = Scale(control.left, dpi);
  const int top = Scale(control.top, dpi);
  // Width and height are scaled by themselves and not as differences of scaled edges, so controls
  // of equal size stay equal wherever they stand.
  return RECT{left, top, left + Scale(control.width, dpi), top + Scale(control.height, dpi)};
}

int SystemDpi() {
  const WindowDc screen(nullptr);
  const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  // A failed query gives 0, which would scale every control away to nothing; the layout's own
  // resolution stands in for it.
  return dpi > 0 ? dpi : LayoutDpi;
}

}  // namespace

LoaderWindow::LoaderWindow(Application& application, std::wstring firstArgument, BoardSearch search,
                           SerialPortFactory createPort)
    : Application_(application),
      frm_(*this, application.Pump(), std::move(createPort)),
      controller_(*this, frm_, application.Pump(), std::filesystem::path(std::move(firstArgument)),
                  std::move(search)),
      focusLoan_(
          {[this] { return KeyboardControl(); }, [this](HWND control) { PutKeyboardOn(control); },
           [this](HWND at) { return ::GetNextDlgTabItem(hwnd_, at, FALSE); },
           [this](HWND control) {
             return std::any_of(SwitchedButtons.begin(), SwitchedButtons.end(),
                                [&](std::string_view name) { return Control(name) == control; });
           },
           [this] { return Control("txtFile"); }}),
      dpi_(SystemDpi()) {
  RegisterControlClasses();
  {
    WNDCLASSEXW windowClass = platform::win32::WindowClassOf(LoaderWindowClass, WindowProcedure);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IconResource));
    windowClass.hIconSm = static_cast<HICON>(
        ::LoadImageW(windowClass.hInstance, MAKEINTRESOURCEW(IconResource), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    platform::win32::RegisterWindowClass(windowClass);
  }

  window_.reset(::CreateWindowExW(WindowExStyle, LoaderWindowClass, WindowCaption.data(),
                                  WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, ClientWidth,
                                  ClientHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                  this));
  if (!window_) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "cannot create the loader window");
  }
  ::SetLayeredWindowAttributes(window_.get(), 0, 255, LWA_ALPHA);
  const UINT windowDpi = ::GetDpiForWindow(window_.get());
  if (windowDpi != 0) dpi_ = static_cast<int>(windowDpi);
  CreateControls();
  // The status line's first text, until the first status of a write or the
  // invitation to browse replaces it.
  ::SetWindowTextW(Control("lblStat"), Wide(std::string(status_text::Searching)).c_str());
  ApplyLayout(dpi_);
  Application_.SetMainWindow(window_.get());
  FormCreate();
}

LoaderWindow::~LoaderWindow() {
  // Clears the main window only if it is still this one, so that a window set later keeps its
  // place.
  if (Application_.MainWindow() == window_.get()) Application_.SetMainWindow(nullptr);
  // The tooltip is owned by the window, and destroying an owner destroys what it owns. It has to
  // go first, while its handle is still valid.
  tooltip_.reset();
  // DestroyWindow, run as the members go, still sends the procedure messages.
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void LoaderWindow::CreateControls() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    const ControlLayout& control = LoaderLayout[i];
    // A parent is looked up among the controls already made, so in LoaderLayout a panel must come
    // before its children.
    const HWND parent = control.parent == NoParent ? window_.get() : controls_[control.parent];
    // Unscaled bounds do for creation; ApplyLayout moves each control to its scaled place before
    // the window is shown.
    const RECT bounds = Bounds(control, LayoutDpi);
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(i)));
    const wchar_t* windowClass = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    void* createParam = nullptr;
    switch (control.kind) {
      case ControlKind::Panel:
        windowClass = PanelClass;
        style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        // The dialog manager's Tab and access keys look into the panels.
        exStyle |= WS_EX_CONTROLPARENT;
        if (control.border) exStyle |= WS_EX_CLIENTEDGE;
        // The bevel travels as a number in the pointer parameter; the panel's procedure keeps it
        // in the window's user data and casts it back when painting.
        createParam = reinterpret_cast<void*>(static_cast<INT_PTR>(control.bevel));
        break;
      case ControlKind::Label:
        windowClass = WC_STATICW;
        // SS_NOTIFY lets the status line's tooltip see the mouse.
        style |=
            control.name == "lblStat" ? SS_CENTER | SS_NOPREFIX | SS_NOTIFY : SS_LEFTNOWORDWRAP;
        break;
      case ControlKind::Edit:
        windowClass = WC_EDITW;
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Button:
        windowClass = WC_BUTTONW;
        // BS_NOTIFY: the window learns where the focus is to show the default button.
        style |= WS_TABSTOP | BS_NOTIFY |
                 (control.name == DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
      case ControlKind::Gauge:
        // The gauge creates its own window, because the creation parameter must be the
        // GaugeControl. windowClass stays null, so the general creation below is passed over,
        // while the check for failure still applies.
        controls_[i] = ggeDownload.Create(parent, ControlId(i), bounds);
        break;
    }
    if (windowClass != nullptr) {
      controls_[i] =
          ::CreateWindowExW(exStyle, windowClass, control.text.data(), style, bounds.left,
                            bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                            parent, id, instance, createParam);
    }
    if (controls_[i] == nullptr) {
      throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                              "cannot create " + std::string(control.name));
    }
    if (control.kind == ControlKind::Button) {
      ::SetWindowSubclass(controls_[i], HandCursorProcedure, 0, 0);
    }
  }

  tooltip_.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_.get(),
                                   nullptr, instance, nullptr));
  // Tips are a convenience: without a tooltip window the program carries on, and ShowStatusTip and
  // ApplyLayout test for it too.
  if (!tooltip_) return;
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    const ControlLayout& control = LoaderLayout[i];
    // The status line is registered even without a hint, since SetStatusReason gives it a text
    // later. An empty text shows no tip.
    if (control.hint.empty() && control.name != "lblStat") continue;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is identified by the control's window handle, and the tooltip subclasses that
    // control to see its mouse messages, so none need relaying from here.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_.get();
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[i]);
    tool.lpszText = const_cast<wchar_t*>(control.hint.data());
    ::SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void LoaderWindow::ApplyLayout(int dpi) {
  dpi_ = dpi;
  LOGFONTW logFont{};
  // A negative height asks for the height of the characters, a positive one for the cell with its
  // leading: -11 gives characters 11 pixels high.
  logFont.lfHeight = -Scale(FontHeight, dpi);
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = ANSI_CHARSET;
  // copy writes no terminator. The structure starts zeroed and at most 31 of its 32 characters are
  // written, so the name still ends in a null.
  FontFace.copy(logFont.lfFaceName, LF_FACESIZE - 1);
  // Held locally until every control has been given it: the controls do not own their font, and
  // replacing font_ sooner would delete one they still draw with.
  UniqueFont font(::CreateFontIndirectW(&logFont));

  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    const RECT bounds = Bounds(LoaderLayout[i], dpi);
    ::SetWindowPos(controls_[i], nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  }
  if (tooltip_)
    ::SendMessageW(tooltip_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  ::SendMessageW(window_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  // The controls hold the new font now; the old one can go.
  font_ = std::move(font);

  // Turns the wanted client area into an outer size with caption and borders as they measure at
  // this resolution. The position is left alone.
  RECT frame{0, 0, Scale(ClientWidth, dpi), Scale(ClientHeight, dpi)};
  ::AdjustWindowRectExForDpi(&frame, WindowStyle, FALSE, WindowExStyle, static_cast<UINT>(dpi));
  ::SetWindowPos(window_.get(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void LoaderWindow::Show() {
  RECT frame;
  ::GetWindowRect(window_.get(), &frame);
  // The outer size centres the window on the primary screen: 500 pixels on a screen of 1920 put
  // its left edge at 710.
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_.get(), HWND_TOPMOST, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
  ::ShowWindow(window_.get(), SW_SHOWNORMAL);
  ::UpdateWindow(window_.get());
  // The window system may activate the window only later, and activation
  // hands the focus to lastFocus_.
  lastFocus_ = Control("btnWrite");
  ::SetFocus(lastFocus_);
  FormActivate();
}

void LoaderWindow::MoveFocus(HWND target) {
  ::SetFocus(target);
  // Edit controls report DLGC_HASSETSEL. Their whole text is selected on arrival, as a dialog
  // does, so typing replaces it.
  if (::SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    ::SendMessageW(target, EM_SETSEL, 0, -1);
  }
}

// Leaves at most one button with the default border. Only the type bits are compared, since styles
// such as BS_NOTIFY share the word, and a button already right gets no message and no redraw.
void LoaderWindow::ShowDefaultButton(HWND button) {
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    if (LoaderLayout[i].kind != ControlKind::Button) continue;
    const DWORD style = controls_[i] == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((::GetWindowLongW(controls_[i], GWL_STYLE) & BS_TYPEMASK) != static_cast<LONG>(style)) {
      ::SendMessageW(controls_[i], BM_SETSTYLE, style, TRUE);
    }
  }
}

std::filesystem::path LoaderWindow::FileBoxText() const {
  return std::filesystem::path(WindowText(Control("txtFile")));
}

void LoaderWindow::ShowFileBoxText(const std::filesystem::path& text) {
  ::SetWindowTextW(Control("txtFile"), text.c_str());
}

void LoaderWindow::btnBrowseClick() {
  // The zeroed buffer matters: the dialog reads its start as the initial file name, and an empty
  // one means none.
  std::wstring path(BrowsePathCapacity, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_.get();
  // Pairs of label and pattern, closed by an empty string; the literal's own terminator supplies
  // the second null at the end.
  dialog.lpstrFilter = L"Hex Files\0*.hex\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = BrowsePathCapacity;
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  // Cancel and failure both end here and leave the file box as it was.
  if (!::GetOpenFileNameW(&dialog)) return;
  path.resize(path.find(L'\0'));
  ::SetWindowTextW(Control("txtFile"), path.c_str());
}

// Takes the same path as the user closing the window, through Handle to the controller. The
// message is sent and not posted, so CloseRequested has run when this returns.
void LoaderWindow::CloseWindow() { ::SendMessageW(window_.get(), WM_CLOSE, 0, 0); }

void LoaderWindow::SetStatusText(const std::string& text) {
  ::SetWindowTextW(Control("lblStat"), Wide(text).c_str());
  // A new status drops the reason of the one before, so SetStatusReason has to be called after
  // SetStatusText, or its text is lost.
  ShowStatusTip(L"");
}

void LoaderWindow::SetStatusReason(const std::string& reason) { ShowStatusTip(Wide(reason)); }

void LoaderWindow::ShowStatusTip(const std::wstring& text) {
  if (!tooltip_) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // Window and control handle together identify the tool, and must be the same pair that
  // CreateControls registered.
  tool.hwnd = window_.get();
  tool.uId = reinterpret_cast<UINT_PTR>(Control("lblStat"));
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void LoaderWindow::SetGaugeMax(std::uint32_t maximum) { ggeDownload.SetMax(maximum); }

void LoaderWindow::SetGaugeProgress(std::uint32_t position) { ggeDownload.SetPosition(position); }

void LoaderWindow::SetGaugeColor(GaugeColor color) { ggeDownload.SetColor(color); }

void LoaderWindow::SetWriteEnabled(bool enabled) {
  // The controller is told first, while the button is still in its old state.
  controller_.WriteEnabledChanging(enabled);
  EnableButton("btnWrite", enabled);
}

void LoaderWindow::SetCloseEnabled(bool enabled) { EnableButton("btnClose", enabled); }

void LoaderWindow::EnableButton(std::string_view name, bool enabled) {
  const HWND button = Control(name);
  // A disabled control gets no keyboard input and cannot take the focus. The focus is therefore
  // moved away while the button still works, and given back only once it works again.
  if (!enabled) focusLoan_.BeforeDisabling(button);
  ::EnableWindow(button, enabled ? TRUE : FALSE);
  if (enabled) focusLoan_.AfterEnabling(button);
}

HWND LoaderWindow::KeyboardControl() const {
  const HWND focus = ::GetFocus();
  if (focus != nullptr && ::IsChild(hwnd_, focus)) return focus;
  // An active window whose focus is on none of its controls gives null. An inactive one gives the
  // control that will have the focus when the window is activated again.
  return ::GetActiveWindow() == hwnd_ ? nullptr : lastFocus_;
}

void LoaderWindow::PutKeyboardOn(HWND control) {
  lastFocus_ = control;
  // In an inactive window the choice is only remembered, and WM_ACTIVATE carries it out; setting
  // the focus now would pull the keyboard away from where the user is working.
  if (::GetActiveWindow() == hwnd_) ::SetFocus(control);
}

LRESULT LoaderWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Whichever way the focus came (Tab, the mouse, an access key), a
      // focused button is the one Enter presses; elsewhere it is btnWrite.
      // The dialog manager sets button styles of its own after the move, so
      // the window shows its choice once the move is over.
      if (HIWORD(wParam) == BN_SETFOCUS || HIWORD(wParam) == EN_SETFOCUS) {
        ::PostMessageW(hwnd_, FocusMovedMessage, 0, 0);
      }
      // Clicks on buttons inside panels arrive here because the panels pass them up, and Enter
      // comes from the dialog manager in the same form. Escape arrives as IDCANCEL, 2, which
      // matches no control since their numbers start at 100, so it does nothing.
      if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == ControlId(LayoutIndex("btnWrite"))) btnWriteClick();
        if (id == ControlId(LayoutIndex("btnClose"))) btnCloseClick();
        if (id == ControlId(LayoutIndex("btnBrowse"))) btnBrowseClick();
      }
      return 0;
    case FocusMovedMessage: {
      // Read now and not when the message was posted, so after several quick moves the last focus
      // counts. The dialog code tells push buttons from the edit box, for which the default button
      // is shown.
      const HWND focus = ::GetFocus();
      const bool button = focus != nullptr && ::IsChild(hwnd_, focus) &&
                          (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) &
                           (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
      ShowDefaultButton(button ? focus : Control(DefaultButton));
      return 0;
    }
    case DM_SETDEFID:
      // btnWrite stays the default; only the focus lends the role for a while.
      return TRUE;
    case DM_GETDEFID:
      // The dialog manager asks this to learn what Enter presses when the focus is not on a
      // button.
      return MAKELRESULT(ControlId(LayoutIndex(DefaultButton)), DC_HASDEFID);
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      // A label's parent gets this message, so labels in panels reach it through the panel's
      // relay. Text background and returned brush share one colour to avoid patches behind the
      // letters; the brush is the system's and must not be deleted.
      const bool status = reinterpret_cast<HWND>(lParam) == Control("lblStat");
      ::SetTextColor(dc, status ? RGB(0, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    // With a nonzero low word in lParam, wParam is the control to go to; otherwise wParam is a
    // direction, zero for the next tab stop and nonzero for the previous one.
    case WM_NEXTDLGCTL: {
      // The dialog manager asks for this on Tab; a window that is not a
      // dialog has no DefDlgProc to do it.
      const HWND target = LOWORD(lParam) != 0
                              ? reinterpret_cast<HWND>(wParam)
                              : ::GetNextDlgTabItem(hwnd_, ::GetFocus(), wParam != 0);
      if (target != nullptr) MoveFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      // The control that had the focus gets it back, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr && ::IsWindow(lastFocus_)) {
        ::SetFocus(lastFocus_);
        // The default handling would set the focus to the window itself and undo the line above.
        return 0;
      }
      break;
    case WM_CLOSE:
      // The default handling would destroy the window at once; here the controller receives the
      // request instead, and the window stays until something else ends it.
      controller_.CloseRequested();
      return 0;
    case WM_DPICHANGED: {
      // The layout comes first because it also sizes the frame; the rectangle the system suggests
      // then has the last word on size and position.
      ApplyLayout(HIWORD(wParam));
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK LoaderWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  auto* self = platform::win32::WindowObject<LoaderWindow>(window, message, lParam);
  // Set before Handle sees its first message, as Handle passes hwnd_ to the default procedure.
  if (message == WM_NCCREATE && self != nullptr) self->hwnd_ = window;
  // Covers the messages sent before WM_NCCREATE and those sent after the destructor has cleared
  // the user data.
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  bool handled = false;
  // An exception must not travel through the system's code that called this procedure. Guard shows
  // it in the error box, and the message is answered with 0.
  self->Application_.Guard([&] {
    result = self->Handle(message, wParam, lParam);
    handled = true;
  });
  return handled ? result : 0;
}

}  // namespace zelvor::ui
