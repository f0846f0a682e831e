#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
// After <windows.h>, whose types they build on.
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "download/StatusTexts.h"
#include "sim/SimSerialPort.h"
#include "tests/support/Examples.h"
#include "tests/support/TempHexFile.h"
#include "ui/win32/Application.h"
#include "ui/win32/ControlIds.h"
#include "ui/win32/LoaderWindow.h"

namespace zelvor::ui {
namespace {

using testing::ExampleText;

// Text beyond 511 characters is cut off, and a failed call yields an empty string because the
// buffer starts zeroed.
std::wstring Text(HWND window) {
  wchar_t buffer[512] = {};
  ::GetWindowTextW(window, buffer, 512);
  return buffer;
}

// Lower-cased because the system classes report names such as "Button" and "Static" in mixed case,
// while the tests compare against lower case.
std::wstring ClassOf(HWND window) {
  wchar_t buffer[64] = {};
  ::GetClassNameW(window, buffer, 64);
  std::wstring name = buffer;
  std::transform(name.begin(), name.end(), name.begin(), ::towlower);
  return name;
}

// Converts character by character without a code page, so it is right for ASCII text only. The
// status texts it is compared with must stay within that.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

class LoaderWindowTest : public ::testing::Test {
 protected:
  explicit LoaderWindowTest(std::wstring argument = {})
      : window(application, std::move(argument), [this](const std::function<void()>&) {
          ++searches;
          if (duringSearch) duringSearch();
          return BoardSearchResult{};
        }) {}

  HWND Control(std::string_view name) const { return window.Control(name); }
  std::wstring Status() const { return Text(Control("lblStat")); }
  // What the message loop does for a message just posted: it waits, which
  // ends at once, and then pumps.
  void DeliverPosted() {
    application.Pump().WaitForMessage(std::chrono::milliseconds{0});
    application.Pump().ProcessMessages();
  }

  // Declaration order matters: the window is built from the application and its callback uses the
  // two members between them, so the window must be constructed last and destroyed first.
  Application application;
  int searches = 0;
  std::function<void()> duringSearch;
  LoaderWindow window;
};

TEST_F(LoaderWindowTest, EveryControlHasTheTablesClassParentPlaceAndText) {
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    const ControlLayout& control = LoaderLayout[i];
    SCOPED_TRACE(std::string(control.name));
    const HWND hwnd = Control(control.name);
    ASSERT_TRUE(::IsWindow(hwnd));

    // An empty name matches no window class, so a control kind without a case below fails the
    // comparison instead of passing unnoticed.
    const wchar_t* expectedClass = L"";
    switch (control.kind) {
      case ControlKind::Panel:
        expectedClass = L"zelvorpanel";
        break;
      case ControlKind::Label:
        expectedClass = L"static";
        break;
      case ControlKind::Edit:
        expectedClass = L"edit";
        break;
      case ControlKind::Button:
        expectedClass = L"button";
        break;
      case ControlKind::Gauge:
        expectedClass = L"zelvorgauge";
        break;
    }
    EXPECT_EQ(ClassOf(hwnd), expectedClass);

    // A control's parent is an index into the same table, and NoParent stands for the top-level
    // window.
    const HWND parent =
        control.parent == NoParent ? window.Handle() : Control(LoaderLayout[control.parent].name);
    EXPECT_EQ(::GetParent(hwnd), parent);

    // The table's places are relative to the parent's client area, so the screen rectangle is
    // mapped there first. Passing 2 points converts both corners. The comparison is unscaled, so
    // it holds for a window created at 96 dpi.
    RECT bounds;
    ::GetWindowRect(hwnd, &bounds);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&bounds), 2);
    EXPECT_EQ(bounds.left, control.left);
    EXPECT_EQ(bounds.top, control.top);
    EXPECT_EQ(bounds.right - bounds.left, control.width);
    EXPECT_EQ(bounds.bottom - bounds.top, control.height);

    // The status line's first text is the engine's, named where every status text is.
    EXPECT_EQ(Text(hwnd), control.name == "lblStat" ? Wide(status_text::Searching)
                                                    : std::wstring(control.text));
    // The style bit is tested rather than IsWindowVisible, which also needs every ancestor to be
    // visible, and this test never shows the window.
    EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);

    if (control.kind != ControlKind::Panel) {
      const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
      LOGFONTW logFont{};
      ASSERT_NE(::GetObjectW(font, sizeof logFont, &logFont), 0);
      EXPECT_STREQ(logFont.lfFaceName, L"Tahoma");
      // A negative height asks for the character height without internal leading, so the sign is
      // part of what is checked.
      EXPECT_EQ(logFont.lfHeight, -11);
      EXPECT_EQ(logFont.lfCharSet, ANSI_CHARSET);
    }
  }
}

// Sends the message Windows sends on a monitor change, with the new dpi in both halves of wParam
// and a suggested window rectangle in lParam. Going from 96 to 144 dpi scales by 3/2.
TEST_F(LoaderWindowTest, OnAMonitorOfAnotherDpiEverythingScales) {
  constexpr int dpi = 144;
  RECT suggested{0, 0, 700, 260};
  ::SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
  for (const ControlLayout& control : LoaderLayout) {
    SCOPED_TRACE(std::string(control.name));
    const HWND hwnd = Control(control.name);
    RECT bounds;
    ::GetWindowRect(hwnd, &bounds);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<POINT*>(&bounds), 2);
    // Half a pixel and more rounds up.
    const auto scaled = [](int length) { return (length * 3 + 1) / 2; };
    // For example, a length of 17 gives (51 + 1) / 2 = 26, and 425 gives (1275 + 1) / 2 = 638.
    EXPECT_EQ(bounds.left, scaled(control.left));
    EXPECT_EQ(bounds.top, scaled(control.top));
    // Width and height are scaled on their own, not taken as the difference of scaled edges. With
    // left 1 and width 1 the edges would scale to 2 and 3, a width of 1, whereas scaling the width
    // gives 2.
    EXPECT_EQ(bounds.right - bounds.left, scaled(control.width));
    EXPECT_EQ(bounds.bottom - bounds.top, scaled(control.height));
  }
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(Control("txtFile"), WM_GETFONT, 0, 0));
  LOGFONTW logFont{};
  ASSERT_NE(::GetObjectW(font, sizeof logFont, &logFont), 0);
  // 11 * 3 / 2 is 16.5, which rounds up to 17 like the lengths above; the sign stays negative.
  EXPECT_EQ(logFont.lfHeight, -17);
}

TEST_F(LoaderWindowTest, ControlsHaveTheirKindsStyles) {
  const auto style = [&](std::string_view name) {
    return ::GetWindowLongW(Control(name), GWL_STYLE);
  };
  const auto exStyle = [&](std::string_view name) {
    return ::GetWindowLongW(Control(name), GWL_EXSTYLE);
  };
  // Button types are numbers within a mask, not separate flags, and BS_PUSHBUTTON is 0, so the
  // masked value has to be compared for equality. The static control types further down work the
  // same way.
  EXPECT_EQ(style("btnWrite") & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(style("btnClose") & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(style("btnBrowse") & BS_TYPEMASK, BS_PUSHBUTTON);
  for (const auto* name : {"btnWrite", "btnClose", "btnBrowse", "txtFile"}) {
    EXPECT_TRUE(style(name) & WS_TABSTOP) << name;
  }
  EXPECT_FALSE(style("txtFile") & ES_READONLY);
  EXPECT_TRUE(exStyle("txtFile") & WS_EX_CLIENTEDGE);
  EXPECT_EQ(style("lblStat") & SS_TYPEMASK, SS_CENTER);
  EXPECT_EQ(style("Label1") & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
  EXPECT_TRUE(exStyle("Panel3") & WS_EX_CLIENTEDGE);
  // Without this style, dialog navigation treats a panel as a single item and does not step into
  // the controls inside it.
  for (const auto* name : {"Panel2", "Panel1", "Panel5"}) {
    EXPECT_TRUE(exStyle(name) & WS_EX_CONTROLPARENT) << name;
  }
  // The gauge fills Panel3's client area, inside the bevels.
  RECT panel;
  ::GetClientRect(Control("Panel3"), &panel);
  // The gauge's 425 by 17 pixels plus 2 for the bevel on each side, which makes 429 by 21.
  EXPECT_EQ(panel.right, 2 + 425 + 2);
  EXPECT_EQ(panel.bottom, 2 + 17 + 2);
}

TEST_F(LoaderWindowTest, TheWindowIsAFixedTopmostBoxWithoutSystemMenu) {
  const HWND hwnd = window.Handle();
  RECT client;
  ::GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, ClientWidth);
  EXPECT_EQ(client.bottom, ClientHeight);
  EXPECT_EQ(Text(hwnd), L"Zelvor Bootloader");

  const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so a non-zero test would already
  // pass with a mere border.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD));
  const LONG exStyle = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  // The call fails on a layered window whose attributes were never set, so its success shows that
  // the window set them; 255 is fully opaque.
  ASSERT_TRUE(::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_TRUE(flags & LWA_ALPHA);
  // A class brush may be a system colour index plus one cast to a handle, so the value is compared
  // and no brush object is involved.
  EXPECT_EQ(
      static_cast<HBRUSH>(reinterpret_cast<HANDLE>(::GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND))),
      reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

TEST_F(LoaderWindowTest, KeyboardStartsOnWriteAndTabsThroughTheButtonsThenTheFileBox) {
  window.Show();
  EXPECT_EQ(::GetFocus(), Control("btnWrite"));
  // The reply packs DC_HASDEFID in the high word and the default button's control ID in the low
  // word.
  const LRESULT defaultId = ::SendMessageW(window.Handle(), DM_GETDEFID, 0, 0);
  EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
  EXPECT_EQ(::GetDlgCtrlID(Control("btnWrite")), LOWORD(defaultId));

  std::vector<HWND> order;
  HWND at = Control("btnWrite");
  // Four steps from Write must end on Write again, which shows both the order and that no other
  // control is a tab stop.
  for (int i = 0; i < 4; ++i) {
    at = ::GetNextDlgTabItem(window.Handle(), at, FALSE);
    order.push_back(at);
  }
  EXPECT_EQ(order, (std::vector<HWND>{Control("btnClose"), Control("txtFile"), Control("btnBrowse"),
                                      Control("btnWrite")}));
}

TEST_F(LoaderWindowTest, ButtonsCarryTheirHintsAsTooltips) {
  for (const auto* name : {"btnWrite", "btnClose", "btnBrowse"}) {
    wchar_t text[128] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // A tool is identified by its owner window together with its ID, here the control's handle.
    // Both must match what the window registered, or the text comes back empty.
    tool.hwnd = window.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Control(name));
    tool.lpszText = text;
    ::SendMessageW(window.Tooltip(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), LoaderLayout[LayoutIndex(name)].hint) << name;
  }
}

// Reads the tip registered for the status label, found by the same pair of owner window and
// control handle as the buttons' tips.
std::wstring StatusTip(const LoaderWindow& window) {
  wchar_t text[256] = {};
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window.Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(window.Control("lblStat"));
  tool.lpszText = text;
  ::SendMessageW(window.Tooltip(), TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
  return text;
}

// Setting a status text also clears the reason, so a caller must set the text first and the reason
// after it.
TEST_F(LoaderWindowTest, AFailuresReasonIsTheStatusLinesTooltipUntilTheNextText) {
  window.SetStatusText("Problem Opening Port COM5");
  window.SetStatusReason("Access is denied.");
  EXPECT_EQ(Status(), L"Problem Opening Port COM5");
  EXPECT_EQ(StatusTip(window), L"Access is denied.");
  window.SetStatusText("Searching for Zelvor Serial Port");
  EXPECT_EQ(StatusTip(window), L"");
}

TEST_F(LoaderWindowTest, StartedByHandAsksForAFileAndStartsNothing) {
  window.Show();
  EXPECT_EQ(Narrow(Status()), status_text::Browse);
  EXPECT_EQ(Text(Control("txtFile")), L"");
  EXPECT_FALSE(window.StartUpArmed());
}

class StartedWithFileTest : public LoaderWindowTest {
 protected:
  StartedWithFileTest() : LoaderWindowTest(L"C:\\work\\Blink.HEX") {}
};

// The timer handler disarms the timer before the outcome is checked, and a second activation must
// not arm it again, or the automatic write would repeat whenever the window regained the focus.
TEST_F(StartedWithFileTest, ShowsThePathAndArmsTheStartUpTimerOnce) {
  window.Show();
  EXPECT_EQ(Text(Control("txtFile")), L"C:\\work\\Blink.HEX");
  EXPECT_EQ(window.Engine().mstrHexFile.native(), L"C:\\work\\Blink.HEX");
  EXPECT_EQ(Status(), L"Searching for Zelvor Serial Port");
  EXPECT_TRUE(window.StartUpArmed());
  window.tmrStartUpTimer();
  EXPECT_FALSE(window.StartUpArmed());
  // A missing file: the window stays.
  EXPECT_EQ(Status(), L"Cannot Read HEX File");
  EXPECT_FALSE(application.Terminated());
  window.FormActivate();
  EXPECT_FALSE(window.StartUpArmed());
}

TEST_F(LoaderWindowTest, WriteReportsAMissingFileOrAMissingBoardAndStaysOpen) {
  window.Show();
  window.btnWriteClick();
  EXPECT_EQ(Status(), L"Cannot Read HEX File");
  EXPECT_EQ(window.Gauge().Model().Color(), clRed);
  // The file is read before the board is looked for, so an unreadable file costs no search.
  EXPECT_EQ(searches, 0);

  // A lone end-of-file record is a valid HEX file without data: length 00, address 0000, type 01,
  // and checksum FF, which brings the sum of the bytes to 0x100. It gets the write past reading
  // and on to the search.
  const zelvor::testing::TempHexFile file(":00000001FF\n");
  ::SetWindowTextW(Control("txtFile"), file.path().wstring().c_str());
  window.btnWriteClick();
  EXPECT_EQ(Status(), L"Cannot find the Zelvor Board");
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(::IsWindowEnabled(Control("btnWrite")));
  EXPECT_FALSE(application.Terminated());
}

TEST_F(LoaderWindowTest, EnterInTheFileBoxWritesAndEscapeDoesNothing) {
  window.Show();
  ::PostMessageW(Control("txtFile"), WM_KEYDOWN, VK_ESCAPE, 0);
  DeliverPosted();
  EXPECT_EQ(Narrow(Status()), status_text::Browse);
  EXPECT_FALSE(application.Terminated());

  ::SetFocus(Control("txtFile"));
  ::PostMessageW(Control("txtFile"), WM_KEYDOWN, VK_RETURN, 0);
  DeliverPosted();
  // The file box is still empty, so this text shows that Enter in the box reached the Write
  // action.
  EXPECT_EQ(Status(), L"Cannot Read HEX File");
}

TEST_F(LoaderWindowTest, TabMovesTheFocusAndEnterPressesTheFocusedButton) {
  window.Show();
  // The focus is looked up at each press, so every key goes where the previous one left it.
  const auto press = [&](UINT key) {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 1);
    DeliverPosted();
  };
  press(VK_TAB);
  ASSERT_EQ(::GetFocus(), Control("btnClose"));
  // The focused button takes over the default style from Write, and Write gets it back as soon as
  // the focus moves to a control that is not a button.
  EXPECT_EQ(::GetWindowLongW(Control("btnClose"), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(::GetWindowLongW(Control("btnWrite"), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  press(VK_TAB);
  ASSERT_EQ(::GetFocus(), Control("txtFile"));
  EXPECT_EQ(::GetWindowLongW(Control("btnWrite"), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  // Three tabs lead from the file box over Browse and Write round to Close.
  press(VK_TAB);
  press(VK_TAB);
  press(VK_TAB);
  ASSERT_EQ(::GetFocus(), Control("btnClose"));
  press(VK_RETURN);
  EXPECT_TRUE(application.Terminated());
  // Had Enter gone to the default button instead of the focused one, a write with the empty file
  // box would have left this text.
  EXPECT_NE(Status(), L"Cannot Read HEX File");
}

// Bit 29 of lParam marks Alt as held down, which is what makes the character a mnemonic. It is
// posted to the file box, so the mnemonic must work with the message aimed at another control.
TEST_F(LoaderWindowTest, AltCPressesClose) {
  window.Show();
  ::PostMessageW(Control("txtFile"), WM_SYSCHAR, L'c', 1 << 29);
  DeliverPosted();
  EXPECT_TRUE(application.Terminated());
  EXPECT_TRUE(window.Engine().mblnCloseButtonPressed);
}

TEST_F(LoaderWindowTest, ACloseRequestDuringAWriteCancelsItAndTheWindowOutlivesIt) {
  window.Show();
  const zelvor::testing::TempHexFile file(":00000001FF\n");
  ::SetWindowTextW(Control("txtFile"), file.path().wstring().c_str());
  // Runs within btnWriteClick, so the close request is handled while the write is still on the
  // call stack. Destroying the window at that moment would leave the write returning into a dead
  // object.
  duringSearch = [this] {
    ::PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    DeliverPosted();
    EXPECT_TRUE(window.Engine().mblnCloseButtonPressed);
    EXPECT_TRUE(application.Terminated());
  };
  window.btnWriteClick();
  EXPECT_TRUE(::IsWindow(window.Handle()));
  EXPECT_TRUE(::IsWindowVisible(window.Handle()));
  // Nothing new starts once closing has been asked for.
  window.btnWriteClick();
  // The count is still that of the first click: the second one returns before it searches.
  EXPECT_EQ(searches, 1);
}

// blink.hex sends code frames from 0x0000, 0x0040 and 0x7F38.
constexpr std::uint32_t BlinksSecondFrame = 0x40;

// A loader window whose search finds COM5, wired to a simulated board on a
// line the test may replace between writes.
struct WindowOnBoard {
  explicit WindowOnBoard(std::wstring argument, sim::SimFaults faults = {})
      : line(std::make_shared<sim::SimLine>(faults)),
        window(
            application, std::move(argument),
            [this](const std::function<void()>&) {
              if (duringSearch) duringSearch();
              return BoardSearchResult{true, "COM5", {}};
            },
            [this] {
              ++downloads;
              return std::make_unique<sim::SimSerialPort>(line);
            }) {}

  void Press(UINT key) {
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 1);
    application.Pump().WaitForMessage(std::chrono::milliseconds{0});
    application.Pump().ProcessMessages();
  }

  // The window comes last because its callbacks use the members above it, which must be
  // constructed before it and outlive it.
  Application application;
  std::shared_ptr<sim::SimLine> line;
  int downloads = 0;
  std::function<void()> duringSearch;
  LoaderWindow window;
};

// Where the focus is once the download has disabled Write and waits for the board.
struct FocusDuringHandshake : WriteObserver {
  void PhaseChanged(WritePhase phase) override {
    // GetFocus answers for the calling thread, so this relies on the engine notifying its observer
    // on the window's own thread.
    if (phase == WritePhase::Handshake) focus = ::GetFocus();
  }
  HWND focus = nullptr;
};

// Write is disabled during a download and cannot keep the focus, so the test follows the focus
// through three stages: on Write before, on the file box during the handshake, and back on Write
// after the failure.
TEST(LoaderWindowKeyboardTest, AfterAFailedAutomaticWriteTheFocusIsBackOnWriteAndEnterWritesAgain) {
  const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
  sim::SimFaults refusing;
  // Refusing the second code frame makes the download fail partway, at the same point each time.
  refusing.refuseCodeAt = BlinksSecondFrame;
  WindowOnBoard rig(file.path().wstring(), refusing);
  FocusDuringHandshake during;
  rig.window.Engine().SetObserver(&during);
  rig.window.Show();
  ASSERT_EQ(::GetFocus(), rig.window.Control("btnWrite"));

  rig.window.tmrStartUpTimer();
  ASSERT_EQ(rig.downloads, 1);
  ASSERT_EQ(rig.line->board.RefusedFrames(), 1u);
  // Not btnClose, which follows btnWrite: Enter pressed there would cancel the write.
  EXPECT_EQ(during.focus, rig.window.Control("txtFile"));
  EXPECT_EQ(::GetFocus(), rig.window.Control("btnWrite"));

  rig.Press(VK_RETURN);
  EXPECT_EQ(rig.downloads, 2);
  // Both writes used the same line, so its count has grown from 1 to 2: one refusal for each
  // download.
  EXPECT_EQ(rig.line->board.RefusedFrames(), 2u);
  EXPECT_FALSE(rig.application.Terminated());
}

// Runs a step once, as the failure of the Write action is about to show.
struct OnFailureShowing : WriteObserver {
  void OutcomeShowing(WriteCause cause) override {
    if (cause == WriteCause::Written || !step) return;
    // The step is emptied before it is run, so the failure of the write it triggers finds nothing
    // to run. Otherwise each failure would cause another write without end.
    std::exchange(step, nullptr)();
  }
  std::function<void()> step;
};

// Enter during the search must be dropped, leaving 1 download. Enter while the error is showing
// starts a second write, which is refused too, making 2. The key is posted once in either case.
TEST(LoaderWindowKeyboardTest, EnterWhileAFailedWritePausesWritesAgainButASecondClickIsDropped) {
  enum class PressedWhile { Searching, PausingOnTheError };
  struct Case {
    const char* name;
    PressedWhile when;
    int downloads;
  };
  const Case cases[] = {
      {"while the write searches for the board", PressedWhile::Searching, 1},
      {"while the failed write pauses on its error", PressedWhile::PausingOnTheError, 2},
  };
  const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
  sim::SimFaults refusing;
  refusing.refuseCodeAt = BlinksSecondFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty argument leaves the start-up timer unarmed, so the click below is the sole start of
    // the first write.
    WindowOnBoard rig(L"", refusing);
    rig.window.Show();
    ::SetWindowTextW(rig.window.Control("txtFile"), file.path().wstring().c_str());
    // Left for the write's own pumps to deliver.
    const auto pressEnter = [] { ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_RETURN, 1); };
    bool pressed = false;
    rig.duringSearch = [&] {
      if (c.when == PressedWhile::Searching && !std::exchange(pressed, true)) pressEnter();
    };
    OnFailureShowing failing;
    if (c.when == PressedWhile::PausingOnTheError) failing.step = pressEnter;
    rig.window.Engine().SetObserver(&failing);

    rig.window.btnWriteClick();
    // Nothing was left queued for later.
    rig.application.Pump().WaitForMessage(std::chrono::milliseconds{0});
    rig.application.Pump().ProcessMessages();
    // Each download ends with one refused frame, so the two counts must agree; a difference would
    // mean a frame was retried or a download ended in some other way.
    EXPECT_EQ(rig.downloads, c.downloads);
    EXPECT_EQ(rig.line->board.RefusedFrames(), static_cast<std::uint32_t>(c.downloads));
  }
}

TEST(LoaderWindowCloseTest, StartedWithAFileItWritesTheBoardAndEnds) {
  const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
  WindowOnBoard rig(file.path().wstring());
  rig.window.Show();
  rig.window.tmrStartUpTimer();
  EXPECT_EQ(Narrow(Text(rig.window.Control("lblStat"))), status_text::Written);
  EXPECT_EQ(rig.line->board.CodeFrames(), 3u);
  EXPECT_TRUE(rig.application.Terminated());
}

// Hooks run in the order they were added and share one result. The first sets 42 and returns
// false, which passes the message on; the second sees 42 and returns true, which ends the handling
// with that result. With the first removed, the second sees the initial 0.
TEST(ApplicationTest, HooksSeeTheApplicationWindowsMessagesFirstWithResultZero) {
  Application application;
  std::vector<int> seen;
  constexpr UINT Probe = WM_APP + 7;
  const int first = application.HookMainWindow([&](UINT message, WPARAM, LPARAM, LRESULT& result) {
    // Other messages may reach the hooks too, and they are let through unrecorded so that the list
    // holds the probe's results alone.
    if (message != Probe) return false;
    seen.push_back(static_cast<int>(result));
    result = 42;
    return false;
  });
  application.HookMainWindow([&](UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != Probe) return false;
    seen.push_back(static_cast<int>(result));
    return true;
  });
  EXPECT_EQ(::SendMessageW(application.Handle(), Probe, 0, 0), 42);
  EXPECT_EQ(seen, (std::vector<int>{0, 42}));
  application.UnhookMainWindow(first);
  seen.clear();
  EXPECT_EQ(::SendMessageW(application.Handle(), Probe, 0, 0), 0);
  EXPECT_EQ(seen, (std::vector<int>{0}));
}

class GaugeDrawingTest : public LoaderWindowTest {
 protected:
  struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
  };

  // Has the gauge paint itself into a memory bitmap through WM_PRINTCLIENT, so the result depends
  // neither on the window being shown nor on what covers it.
  Pixels Draw() {
    const HWND gauge = Control("ggeDownload");
    RECT client;
    ::GetClientRect(gauge, &client);
    Pixels pixels;
    pixels.width = client.right;
    pixels.height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    // A negative height makes the rows run from top to bottom, so that row 0 in At is the top one.
    // At 32 bits per pixel the rows need no padding, and the pixels can be copied as one block.
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const UniqueBitmap bitmap(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    {
      const Selected selected(dc.get(), bitmap.get());
      ::SendMessageW(gauge, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
      ::GdiFlush();
    }
    // The pixel memory belongs to the bitmap and goes away with it, so it is copied out before
    // returning. GDI batches its drawing, which is why the flush above has to come before this
    // read.
    const auto* data = static_cast<const std::uint32_t*>(bits);
    pixels.rgb.assign(data, data + pixels.width * pixels.height);
    // The top byte of a 32-bit BI_RGB pixel carries no colour and may hold anything, so it is
    // cleared before comparing.
    for (auto& p : pixels.rgb) p &= 0xFFFFFF;
    return pixels;
  }

  // Measures with the font the gauge itself reports, so the expected size follows the font
  // actually in use.
  SIZE TextExtent(const std::wstring& text) {
    const UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    const auto font =
        reinterpret_cast<HFONT>(::SendMessageW(Control("ggeDownload"), WM_GETFONT, 0, 0));
    const Selected selected(dc.get(), font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
  }
};

TEST_F(GaugeDrawingTest, TheBarFillsThePercentagesShareWithTheTextInverted) {
  constexpr std::uint32_t White = 0xFFFFFF, Black = 0x000000;
  for (const GaugeColor color : {clLime, clRed}) {
    for (const int percent : {0, 37, 50, 100}) {
      SCOPED_TRACE(std::to_string(percent) + "% in " + (color == clLime ? "lime" : "red"));
      window.SetGaugeColor(color);
      window.SetGaugeMax(200);
      // With a maximum of 200, twice the percentage is the position that yields it: 74 of 200 is
      // 37%.
      window.SetGaugeProgress(static_cast<std::uint32_t>(percent * 2));
      const Pixels pixels = Draw();
      ASSERT_EQ(pixels.width, 425);
      ASSERT_EQ(pixels.height, 17);
      // The enumerator is compared directly with bitmap pixels, so its value must have red in the
      // high byte, 0xRRGGBB, which is the reverse of a COLORREF.
      const auto bar = static_cast<std::uint32_t>(color);
      const std::uint32_t inverseBar = bar ^ 0xFFFFFF;
      // Truncated to whole pixels: 37% fills 15725 / 100 = 157 columns and 50% fills 212.
      const int filled = 425 * percent / 100;
      // The top row lies above the text.
      for (int x = 0; x < pixels.width; ++x) {
        ASSERT_EQ(pixels.At(x, 0), x < filled ? bar : White) << "x=" << x;
      }
      // The box around the text starts inside out, so the first text pixel sets all four sides,
      // and right stays below left if there is none.
      int left = pixels.width, right = -1, top = pixels.height, bottom = -1;
      for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
          const std::uint32_t p = pixels.At(x, y);
          const bool inFilled = x < filled;
          // Text has the inverse of what lies behind it, so a glyph crossing the bar's edge
          // changes colour at column filled. Any third colour fails the assertion below, which
          // also rules out smoothed glyph edges.
          if (p == (inFilled ? inverseBar : Black)) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          } else {
            ASSERT_EQ(p, inFilled ? bar : White) << "x=" << x << " y=" << y;
          }
        }
      }
      ASSERT_GE(right, left) << "no text drawn";
      const SIZE extent = TextExtent(std::to_wstring(percent) + L"%");
      const int textWidth = right - left + 1;
      EXPECT_NEAR(textWidth, extent.cx, 3);
      EXPECT_LE(bottom - top + 1, extent.cy);
      // Centred, give or take the glyphs' side bearings.
      EXPECT_NEAR(left + right + 1, pixels.width, 3);
      // Centred text has left + right + 1 equal to the width: columns 200 to 224 give 425. The
      // vertical tolerance is wider because digits do not fill their line height evenly.
      EXPECT_NEAR(top + bottom + 1, pixels.height, 5);
      EXPECT_EQ(Text(Control("ggeDownload")), std::to_wstring(percent) + L"%");
    }
  }
}

TEST_F(GaugeDrawingTest, RepaintsOnlyWhenWhatItShowsChanges) {
  // A hidden window has nothing to repaint.
  window.Show();
  const HWND gauge = Control("ggeDownload");
  // Validating first empties the update region, so a region found afterwards comes from the change
  // alone. No messages are pumped in between, as painting would empty it again.
  const auto painted = [&](auto change) {
    ::ValidateRect(gauge, nullptr);
    change();
    return ::GetUpdateRect(gauge, nullptr, FALSE) != 0;
  };
  EXPECT_TRUE(painted([&] { window.SetGaugeMax(1000); }));
  EXPECT_TRUE(painted([&] { window.SetGaugeProgress(370); }));
  // 379 of 1000 is still 37%, and 380 is the first position to show 38%.
  EXPECT_FALSE(painted([&] { window.SetGaugeProgress(379); }));
  EXPECT_TRUE(painted([&] { window.SetGaugeProgress(380); }));
  EXPECT_FALSE(painted([&] { window.SetGaugeMax(1000); }));
  // Doubling the maximum takes the position of 380 from 38% down to 19%.
  EXPECT_TRUE(painted([&] { window.SetGaugeMax(2000); }));
  EXPECT_TRUE(painted([&] { window.SetGaugeColor(clRed); }));
  EXPECT_FALSE(painted([&] { window.SetGaugeColor(clRed); }));
}

}  // namespace
}  // namespace zelvor::ui
