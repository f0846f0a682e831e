// The Linux loader window in the test's own process, on Qt's offscreen
// platform: its layout against the shared table, its keyboard, and the
// behaviours it shares with the Windows window, against the simulated board
// on a clock that moves only when the engine waits.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QThread>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "download/StatusTexts.h"
#include "sim/SimSerialPort.h"
#include "tests/support/Examples.h"
#include "tests/support/TempHexFile.h"
#include "ui/qt/LoaderWindow.h"

using zelvor::BoardSearchResult;
using zelvor::GaugeColor;
using zelvor::TfrmBootloader;
using zelvor::WriteCause;
using zelvor::WriteObserver;
using zelvor::WritePhase;
using zelvor::testing::ExampleText;
using zelvor::ui::Application;
using zelvor::ui::BevelPanel;
using zelvor::ui::ControlKind;
using zelvor::ui::ControlLayout;
using zelvor::ui::GaugeWidget;
using zelvor::ui::LoaderLayout;
using zelvor::ui::LoaderWindow;
using zelvor::ui::NoParent;
namespace status_text = zelvor::status_text;
namespace sim = zelvor::sim;

namespace {

using Clock = std::chrono::steady_clock;

// The length is passed along because a string view need not end in a null character. The narrow
// overload takes UTF-8, the wide one the platform's wchar_t.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString Q(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// How long a wait for Qt (activation, an access key's click) may take
// before the test calls it hung; met waits end at once.
constexpr int HangGuardMs = 60000;

// blink.hex sends code frames from 0x0000, 0x0040 and 0x7F38.
constexpr std::uint32_t BlinksSecondFrame = 0x40;
constexpr std::uint32_t BlinksCodeFrames = 3;

// Qt's events, on a clock that moves only when somebody waits: the pause
// after an error and the handshake's repeats take no real time.
class FakeClockQueue final : public zelvor::platform::EventQueue {
 public:
  void DispatchPending() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  void WaitUntil(Clock::time_point deadline) override {
    // Jumps straight to the deadline and handles no events; that is left to DispatchPending. A
    // deadline already past leaves the clock alone, so time never runs backwards.
    if (deadline > now) now = deadline;
  }
  // Nothing to do, since WaitUntil above never blocks.
  void Wake() override {}
  Clock::time_point now{};
};

// A loader window whose search finds a simulated board, or no board.
struct Rig {
  explicit Rig(std::filesystem::path argument = {}, std::optional<sim::SimFaults> board = {})
      : queue(new FakeClockQueue),
        application(std::unique_ptr<zelvor::platform::EventQueue>(queue),
                    [clock = queue] { return clock->now; }),
        line(board ? std::make_shared<sim::SimLine>(*board) : nullptr),
        window(
            application, std::move(argument),
            [this](const std::function<void()>&) {
              ++searches;
              if (duringSearch) duringSearch();
              BoardSearchResult found;
              found.found = line != nullptr;
              found.port = line ? "/dev/ttyUSB0" : "";
              if (!line) found.portlessBoards = portlessBoards;
              return found;
            },
            [this] {
              ++downloads;
              return std::make_unique<sim::SimSerialPort>(line);
            }) {}

  QWidget* Control(std::string_view name) const { return window.Control(name); }
  QPushButton* Button(std::string_view name) const {
    // The cast is not checked, so the name must be that of a button.
    return static_cast<QPushButton*>(Control(name));
  }
  QLineEdit* FileBox() const { return static_cast<QLineEdit*>(Control("txtFile")); }
  void SetFileBox(const std::filesystem::path& path) const {
    FileBox()->setText(QString::fromStdString(path.native()));
  }
  // Shown and active, as when a user starts it.
  bool Show() {
    window.Show();
    // Tests that press keys need the window active, because QApplication::focusWidget() is null
    // until it is. Gives false when the window does not become active in time.
    return QTest::qWaitForWindowActive(&window, HangGuardMs);
  }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    // Goes to whatever has the focus, as a real key would, so the result also depends on where the
    // focus was left.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }

  FakeClockQueue* queue;
  Application application;
  std::shared_ptr<sim::SimLine> line;
  int searches = 0;
  int downloads = 0;
  std::function<void()> duringSearch;
  // What the search says of boards it saw without a port, when it finds none.
  std::vector<std::string> portlessBoards;
  LoaderWindow window;
};

// Runs steps as the engine reaches a phase or shows its outcome.
struct Watch : WriteObserver {
  void PhaseChanged(WritePhase phase) override {
    // The callback is emptied before it runs, so it runs once even if it or a later write reaches
    // the same phase again.
    if (phase == WritePhase::Handshake && onHandshake) std::exchange(onHandshake, nullptr)();
  }
  void OutcomeShowing(WriteCause cause) override {
    // Also once only: a callback that starts another write, which then fails too, would otherwise
    // start one after each failure.
    if (cause != WriteCause::Written && onFailure) std::exchange(onFailure, nullptr)();
  }
  std::function<void()> onHandshake;
  std::function<void()> onFailure;
};

// The texts that lblStat must have room for. Those with a parameter get a long one, such as a
// six-digit address or a port with a two-digit number, so that their width is tested too.
std::vector<std::string> AllStatusTexts() {
  return {std::string(status_text::Browse),
          std::string(status_text::Searching),
          std::string(status_text::BoardNotFound),
          std::string(status_text::CannotReadHexFile),
          std::string(status_text::InvalidHexLength),
          std::string(status_text::InvalidHexStructure),
          std::string(status_text::Scanning),
          std::string(status_text::PressReset),
          std::string(status_text::InvalidResponse),
          std::string(status_text::WritingProgram),
          std::string(status_text::ProgrammingEeprom),
          std::string(status_text::Written),
          std::string(status_text::Cancelled),
          std::string(status_text::DownloadFailed),
          status_text::CodeFrameFailed(0x1FFFC0),
          status_text::EepromFrameFailed(0xFF),
          status_text::ProblemOpeningPort("/dev/ttyUSB10"),
          status_text::ProblemReadingParameters("/dev/ttyUSB10"),
          status_text::ProblemWritingParameters("/dev/ttyUSB10"),
          status_text::ProblemSettingTimeouts("/dev/ttyUSB10"),
          status_text::ProblemClearingBuffers("/dev/ttyUSB10")};
}

}  // namespace

class LoaderWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryControlHasTheTablesKindParentPlaceAndText() {
    Rig rig;
    QVERIFY(rig.Show());
    const QFont desktop = QApplication::font();
    for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
      const ControlLayout& control = LoaderLayout[i];
      const QString name = Q(control.name);
      QWidget* widget = rig.Control(control.name);
      QVERIFY2(widget != nullptr, qPrintable(name));
      QCOMPARE(widget->objectName(), name);

      // Stays false for a kind the switch does not list, so a new ControlKind fails here until it
      // gets a case.
      bool kind = false;
      switch (control.kind) {
        case ControlKind::Panel:
          kind = dynamic_cast<BevelPanel*>(widget) != nullptr;
          break;
        case ControlKind::Label:
          kind = qobject_cast<QLabel*>(widget) != nullptr;
          break;
        case ControlKind::Edit:
          kind = qobject_cast<QLineEdit*>(widget) != nullptr;
          break;
        case ControlKind::Button:
          kind = qobject_cast<QPushButton*>(widget) != nullptr;
          break;
        case ControlKind::Gauge:
          kind = dynamic_cast<GaugeWidget*>(widget) != nullptr;
          break;
      }
      QVERIFY2(kind, qPrintable(name));

      // The table names a parent by its index in the table, and NoParent stands for the window
      // itself.
      QWidget* parent =
          control.parent == NoParent ? &rig.window : rig.Control(LoaderLayout[control.parent].name);
      QCOMPARE(widget->parentWidget(), parent);
      // Positions count from the parent's client area, inside its border.
      const QPoint place = widget->pos() - parent->contentsRect().topLeft();
      QCOMPARE(place, QPoint(control.left, control.top));
      QCOMPARE(widget->height(), control.height);
      if (control.kind == ControlKind::Label && control.name != "lblStat") {
        // A label may be wider than the table where the desktop's font needs
        // it, never into its neighbour.
        QVERIFY2(widget->width() >= control.width, qPrintable(name));
        const QWidget* neighbour = rig.Control("txtFile");
        // geometry() counts from the parent's corner, so this needs both widgets in the same
        // parent. right() is the last column inside the label, hence the strict comparison.
        QVERIFY2(widget->geometry().right() < neighbour->geometry().left(), qPrintable(name));
      } else {
        QCOMPARE(widget->width(), control.width);
      }
      QVERIFY2(widget->isVisible(), qPrintable(name));

      // The window was shown without a file, so lblStat has already replaced its text from the
      // table with the request to browse.
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(),
                 control.name == "lblStat" ? Q(status_text::Browse) : Q(control.text));
      }
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The text is compared with its '&', which marks the letter of the access key.
        QCOMPARE(button->text(), Q(control.text));
        QCOMPARE(button->toolTip(), Q(control.hint));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
      }
      // The family follows the desktop, but the height is fixed in pixels, as the table's sizes
      // depend on it.
      QCOMPARE(widget->font().family(), desktop.family());
      QCOMPARE(widget->font().pixelSize(), zelvor::ui::FontHeight);
    }
  }

  void TheWindowIsAFixedTopmostBoxWithoutCloseBox() {
    Rig rig;
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("Zelvor Bootloader"));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(rig.window.minimumSize(), QSize(zelvor::ui::ClientWidth, zelvor::ui::ClientHeight));
    QCOMPARE(rig.window.maximumSize(), QSize(zelvor::ui::ClientWidth, zelvor::ui::ClientHeight));
    const Qt::WindowFlags flags = rig.window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (const Qt::WindowType box : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                     Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
      QVERIFY(!flags.testFlag(box));
    }
  }

  void EveryTextFitsItsControl() {
    Rig rig;
    QVERIFY(rig.Show());
    for (const ControlLayout& control : LoaderLayout) {
      QWidget* widget = rig.Control(control.name);
      const QFontMetrics metrics(widget->font());
      QString text = Q(control.text);
      // The '&' is not drawn, but the font metrics would count its width.
      text.remove(u'&');
      int room = widget->width();
      if (control.kind == ControlKind::Button) {
        // The style keeps a margin on both sides of a button's text, so the room shrinks by twice
        // that amount.
        room -= 2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
      }
      if (control.kind == ControlKind::Label || control.kind == ControlKind::Button) {
        QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(Q(control.name)));
        QVERIFY2(metrics.height() <= widget->height(), qPrintable(Q(control.name)));
      }
    }
    const QWidget* status = rig.Control("lblStat");
    const QFontMetrics metrics(status->font());
    // The label shows many texts over time, so the one in the table is not enough to prove the
    // width.
    for (const std::string& text : AllStatusTexts()) {
      QVERIFY2(metrics.horizontalAdvance(Q(text)) <= status->width(), text.c_str());
    }
    const QWidget* gauge = rig.Control("ggeDownload");
    // The widest percentage the gauge can show.
    QVERIFY(QFontMetrics(gauge->font()).horizontalAdvance(QStringLiteral("100%")) <=
            gauge->width());
  }

  void TabGoesWriteCloseFileBoxBrowseAndTheFocusedButtonIsTheDefault() {
    Rig rig;
    QVERIFY(rig.Show());
    QCOMPARE(QApplication::focusWidget(), rig.Control("btnWrite"));
    QVERIFY(rig.Button("btnWrite")->isDefault());
    // Five steps go once round the four controls and one further, which shows that the order
    // wraps. In the file box no button has the focus, so the default goes back to btnWrite.
    const struct {
      const char* focus;
      const char* isDefault;
    } steps[] = {{"btnClose", "btnClose"},
                 {"txtFile", "btnWrite"},
                 {"btnBrowse", "btnBrowse"},
                 {"btnWrite", "btnWrite"},
                 {"btnClose", "btnClose"}};
    for (const auto& step : steps) {
      rig.Press(Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), rig.Control(step.focus));
      for (const char* button : {"btnWrite", "btnClose", "btnBrowse"}) {
        // Checked for each button, so that exactly one is the default at any step.
        QCOMPARE(rig.Button(button)->isDefault(), std::string_view(button) == step.isDefault);
      }
    }
    // On Close, Enter presses Close.
    rig.Press(Qt::Key_Return);
    QVERIFY(rig.application.Terminated());
    // Shows that Enter did not start a write as well.
    QCOMPARE(rig.searches, 0);
  }

  void EnterInTheFileBoxWritesAndEscapeDoesNothing() {
    Rig rig;
    QVERIFY(rig.Show());
    rig.FileBox()->setFocus();
    rig.Press(Qt::Key_Escape);
    QCOMPARE(rig.window.StatusText(), Q(status_text::Browse));
    QVERIFY(!rig.application.Terminated());
    // The box is empty, so the write stops at reading the file. Its error text is enough to show
    // that Enter started it.
    rig.Press(Qt::Key_Return);
    QCOMPARE(rig.window.StatusText(), Q(status_text::CannotReadHexFile));
    QCOMPARE(rig.window.Gauge().Model().Color(), zelvor::clRed);
  }

  void AltKeysPressTheirButtons() {
    Rig rig;
    QVERIFY(rig.Show());
    int chosen = 0;
    // Stands in for the file dialog, which would otherwise wait for a user. Returning no value is
    // the answer of a cancelled dialog.
    rig.window.ChooseFile = [&chosen]() -> std::optional<QString> {
      ++chosen;
      return std::nullopt;
    };
    rig.Press(Qt::Key_B, Qt::AltModifier);
    // The click from an access key may come after keyClick has returned, so the result is polled
    // instead of compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(chosen, 1, HangGuardMs);
    rig.Press(Qt::Key_W, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(rig.window.StatusText(), Q(status_text::CannotReadHexFile),
                              HangGuardMs);
    QVERIFY(!rig.application.Terminated());
    // Comes last, because it ends the application.
    rig.Press(Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(rig.application.Terminated(), HangGuardMs);
    QVERIFY(rig.window.Engine().mblnCloseButtonPressed);
  }

  void BrowseFillsTheFileBoxOnlyWhenAFileIsChosen() {
    Rig rig;
    QVERIFY(rig.Show());
    std::optional<QString> answer = QStringLiteral("/home/user/blink.hex");
    // Takes answer by reference, so the test can change the reply between two clicks.
    rig.window.ChooseFile = [&answer] { return answer; };
    rig.Button("btnBrowse")->click();
    QCOMPARE(rig.FileBox()->text(), QStringLiteral("/home/user/blink.hex"));
    // From here on the dialog is cancelled, and the path chosen before must stay in the box.
    answer.reset();
    rig.Button("btnBrowse")->click();
    QCOMPARE(rig.FileBox()->text(), QStringLiteral("/home/user/blink.hex"));
    // The next Write reads the file box; Browse itself leaves the engine be.
    QVERIFY(rig.window.Engine().mstrHexFile.empty());
  }

  void StartedByHandAsksForAFileAndStartsNothing() {
    Rig rig;
    // Before it is shown the window says that it is searching. Showing it without a file switches
    // the text to the request to browse.
    QCOMPARE(rig.window.StatusText(), Q(status_text::Searching));
    QVERIFY(rig.Show());
    QCOMPARE(rig.window.StatusText(), Q(status_text::Browse));
    QVERIFY(rig.FileBox()->text().isEmpty());
    QVERIFY(!rig.window.StartUpArmed());
  }

  void StartedWithAMissingFileShowsItsPathWritesOnceAndStays() {
    Rig rig("/nowhere/Blink.HEX");
    QVERIFY(rig.Show());
    QCOMPARE(rig.FileBox()->text(), QStringLiteral("/nowhere/Blink.HEX"));
    // With a file given, showing the window keeps the searching text and only arms the timer; the
    // write starts when the timer ticks.
    QCOMPARE(rig.window.StatusText(), Q(status_text::Searching));
    QVERIFY(rig.window.StartUpArmed());
    // The start-up timer ticks from the pump, once its 10 ms have passed.
    rig.application.Pump().WaitForMessage(std::chrono::milliseconds{100});
    rig.application.Pump().ProcessMessages();
    QVERIFY(!rig.window.StartUpArmed());
    QCOMPARE(rig.window.StatusText(), Q(status_text::CannotReadHexFile));
    QVERIFY(!rig.application.Terminated());
    // Activating the window again must not arm the timer a second time, or each return to the
    // window would start another write.
    rig.window.FormActivate();
    QVERIFY(!rig.window.StartUpArmed());
  }

  void StartedWithAFileItWritesTheBoardAndEnds() {
    const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
    Rig rig(file.path(), sim::SimFaults{});
    QVERIFY(rig.Show());
    // Calls the timer's handler directly instead of letting the clock run to its tick.
    rig.window.tmrStartUpTimer();
    QCOMPARE(rig.window.StatusText(), Q(status_text::Written));
    QCOMPARE(rig.line->board.CodeFrames(), BlinksCodeFrames);
    QCOMPARE(rig.window.Gauge().Model().Percent(), 100);
    // A write that was started by the argument and succeeds ends the program without a click.
    QVERIFY(rig.application.Terminated());
  }

  // A Linux file name is bytes: one that is not UTF-8 is written by its own
  // bytes, whether it came as the argument or stays in the file box for a
  // second Write; a text typed over it names the file the text spells.
  void APathThatIsNotUtf8IsWrittenAsGiven() {
    const zelvor::testing::TempHexFile blink(ExampleText("blink.hex"));
    const std::filesystem::path odd = blink.folder() / std::string("bad\xE9.hex");
    std::filesystem::rename(blink.path(), odd);
    Rig rig(odd, sim::SimFaults{});
    QVERIFY(rig.Show());
    QCOMPARE(rig.window.FileBoxText().native(), odd.native());
    rig.window.tmrStartUpTimer();
    QCOMPARE(rig.window.StatusText(), Q(status_text::Written));
    QCOMPARE(rig.line->board.CodeFrames(), BlinksCodeFrames);
    QVERIFY(rig.application.Terminated());

    Rig again(odd, sim::SimFaults{});
    QVERIFY(again.Show());
    again.Button("btnWrite")->click();
    QCOMPARE(again.window.StatusText(), Q(status_text::Written));
    QCOMPARE(again.line->board.CodeFrames(), BlinksCodeFrames);
    // An edit undone leaves the same text, and the same file.
    again.FileBox()->setText(again.FileBox()->text() + QStringLiteral(" "));
    again.FileBox()->setText(again.FileBox()->text().chopped(1));
    QCOMPARE(again.window.FileBoxText().native(), odd.native());
    // The letter typed by hand is UTF-8, another name than the odd byte's.
    again.FileBox()->setText(QString::fromStdString(blink.folder().native()) +
                             QStringLiteral("/bad\u00e9.hex"));
    QCOMPARE(again.window.FileBoxText().native(), (blink.folder() / "bad\xC3\xA9.hex").native());
  }

  void AMissingBoardShowsTheBoardsWithoutAPortAsTheReason() {
    const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
    Rig rig;
    const std::string note = "The Zelvor board on USB 1-7 has no serial port yet";
    rig.portlessBoards = {note};
    QVERIFY(rig.Show());
    rig.SetFileBox(file.path());
    rig.Button("btnWrite")->click();
    QCOMPARE(rig.window.StatusText(), Q(status_text::BoardNotFound));
    QCOMPARE(rig.window.StatusTip(), Q(note));
    rig.window.SetStatusText(std::string(status_text::Searching));
    QVERIFY(rig.window.StatusTip().isEmpty());
  }

  void AfterAFailedAutomaticWriteTheKeyboardIsBackOnWriteAndEnterWritesAgain() {
    const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
    sim::SimFaults refusing;
    // The first frame is accepted and the second refused, so the write fails part of the way
    // through, after a handshake that worked.
    refusing.refuseCodeAt = BlinksSecondFrame;
    Rig rig(file.path(), refusing);
    QWidget* focusDuringHandshake = nullptr;
    Watch watch;
    // The focus is recorded in the middle of the write: Write is disabled then and cannot keep it,
    // and after the write it is already back.
    watch.onHandshake = [&focusDuringHandshake] {
      focusDuringHandshake = QApplication::focusWidget();
    };
    rig.window.Engine().SetObserver(&watch);
    QVERIFY(rig.Show());
    rig.window.tmrStartUpTimer();
    QCOMPARE(rig.downloads, 1);
    QCOMPARE(rig.line->board.RefusedFrames(), 1u);
    // Not btnClose, which follows btnWrite: Enter pressed there would cancel the write.
    QCOMPARE(focusDuringHandshake, rig.Control("txtFile"));
    QCOMPARE(QApplication::focusWidget(), rig.Control("btnWrite"));
    QVERIFY(rig.Button("btnWrite")->isEnabled());

    // Goes to btnWrite only because the focus came back to it. The board is the same as before and
    // still refuses the frame, so its count rises from 1 to 2.
    rig.Press(Qt::Key_Return);
    QCOMPARE(rig.downloads, 2);
    QCOMPARE(rig.line->board.RefusedFrames(), 2u);
    QVERIFY(!rig.application.Terminated());
  }

  void EnterWhileAFailedWritePausesWritesAgainButASecondClickIsDropped_data() {
    QTest::addColumn<bool>("duringTheErrorPause");
    QTest::addColumn<int>("downloads");
    // Downloads counts the ports opened: a click that is dropped leaves it at 1, and a click that
    // starts a second write makes it 2.
    QTest::newRow("while the write searches for the board") << false << 1;
    QTest::newRow("while the failed write pauses on its error") << true << 2;
  }
  void EnterWhileAFailedWritePausesWritesAgainButASecondClickIsDropped() {
    QFETCH(bool, duringTheErrorPause);
    QFETCH(int, downloads);
    const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
    sim::SimFaults refusing;
    refusing.refuseCodeAt = BlinksSecondFrame;
    Rig rig({}, refusing);
    QVERIFY(rig.Show());
    rig.SetFileBox(file.path());
    const auto pressWrite = [&rig] { rig.Button("btnWrite")->click(); };
    Watch watch;
    if (duringTheErrorPause) {
      // Clicks while the first write is still showing its error, before the outer click() has
      // returned. The second write fails as well, but the callback is used up by then.
      watch.onFailure = pressWrite;
    } else {
      // Emptied before the click, so that a click that did start a second search would not come
      // back here without end.
      rig.duringSearch = [&] { std::exchange(rig.duringSearch, nullptr), pressWrite(); };
    }
    rig.window.Engine().SetObserver(&watch);
    rig.Button("btnWrite")->click();
    QCOMPARE(rig.downloads, downloads);
    // Each download reaches the refused frame once, so the two counts must agree.
    QCOMPARE(rig.line->board.RefusedFrames(), static_cast<std::uint32_t>(downloads));
  }

  void CloseDuringTheHandshakeCancelsTheWriteAndEndsTheProgram_data() {
    QTest::addColumn<bool>("byTheWindowManager");
    QTest::newRow("the Close button") << false;
    QTest::newRow("the window manager's close") << true;
  }
  void CloseDuringTheHandshakeCancelsTheWriteAndEndsTheProgram() {
    QFETCH(bool, byTheWindowManager);
    const zelvor::testing::TempHexFile file(ExampleText("blink.hex"));
    sim::SimFaults silent;
    // The handshake is repeated without an answer, so the write is sure to be in that phase when
    // the window is closed.
    silent.neverAnswer = true;
    Rig rig({}, silent);
    QVERIFY(rig.Show());
    rig.SetFileBox(file.path());
    Watch watch;
    watch.onHandshake = [&] {
      // A QVERIFY that fails in here leaves only the lambda. The test is still marked as failed,
      // but the write goes on.
      QVERIFY(!rig.Button("btnWrite")->isEnabled());
      if (byTheWindowManager) {
        // The request has to be turned into a cancel: hiding or destroying the window at this
        // point would pull it away from the write that is still running.
        rig.window.close();
      } else {
        rig.Button("btnClose")->click();
      }
      QVERIFY(rig.application.Terminated());
    };
    rig.window.Engine().SetObserver(&watch);
    rig.Button("btnWrite")->click();
    // Reached only when the cancelled write has returned. By then the port must be closed, and no
    // code frame may have reached the board.
    QCOMPARE(rig.window.StatusText(), Q(status_text::Cancelled));
    QVERIFY(rig.window.Engine().mblnCloseButtonPressed);
    QVERIFY(!rig.window.Engine().ComPortOpen());
    QCOMPARE(rig.line->board.CodeFrames(), 0u);
    // The window outlives the write that reports into it, and nothing new starts.
    QVERIFY(rig.window.isVisible());
    // The application has ended, so the click must not lead to another search: the count stays at
    // the 1 of the cancelled write.
    rig.Button("btnWrite")->click();
    QCOMPARE(rig.searches, 1);
  }

  void TheGaugeDrawsItsShareWithThePercentageInverted() {
    Rig rig;
    QVERIFY(rig.Show());
    GaugeWidget& gauge = rig.window.Gauge();
    rig.window.SetGaugeMax(1000);
    // 500 of 1000 puts the end of the bar in the middle, right under the percentage, so the text
    // crosses both colours.
    rig.window.SetGaugeProgress(500);
    const auto colours = [&gauge] {
      const QImage image = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
      std::set<QRgb> seen;
      // Collects the distinct colours of the whole gauge, with the alpha byte masked off so that
      // they compare as plain RGB.
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
      }
      return std::make_pair(image, seen);
    };
    auto [image, seen] = colours();
    const int middle = image.height() / 2;
    // One pixel in from each side, to stay clear of the gauge's edge: the left one lies in the
    // bar, the right one in the empty part.
    QCOMPARE(image.pixel(1, middle) & 0xFFFFFF, 0x00FF00u);
    QCOMPARE(image.pixel(image.width() - 2, middle) & 0xFFFFFF, 0xFFFFFFu);
    // "50%" straddles the bar's end: inverted, it is magenta on lime and black on white.
    QVERIFY(seen.count(0xFF00FF) == 1);
    QVERIFY(seen.count(0x000000) == 1);
    // Lime, white, magenta and black, and nothing else. Smoothed text would add blended shades and
    // break this count.
    QCOMPARE(seen.size(), std::size_t{4});

    rig.window.SetGaugeColor(zelvor::clRed);
    std::tie(image, seen) = colours();
    QCOMPARE(image.pixel(1, middle) & 0xFFFFFF, 0xFF0000u);
    // Inverting means 0xFFFFFF minus the colour, so red 0xFF0000 turns into cyan 0x00FFFF.
    QVERIFY(seen.count(0x00FFFF) == 1);
  }

  void TheGaugeRepaintsOnlyWhenWhatItShowsChanges() {
    Rig rig;
    GaugeWidget& gauge = rig.window.Gauge();
    // Counted from here, as building the window may already have asked for repaints.
    const int start = gauge.RepaintsAsked();
    rig.window.SetGaugeMax(1000);
    QCOMPARE(gauge.RepaintsAsked(), start + 1);
    // Positions 1 to 9 of 1000 are all 0%, so nothing visible changes. Position 10 is 1% and asks
    // for one repaint.
    for (std::uint32_t position = 1; position < 10; ++position) {
      rig.window.SetGaugeProgress(position);
    }
    QCOMPARE(gauge.RepaintsAsked(), start + 1);
    rig.window.SetGaugeProgress(10);
    QCOMPARE(gauge.RepaintsAsked(), start + 2);
    // The gauge has this colour and this maximum already, so neither call may ask for a repaint.
    rig.window.SetGaugeColor(zelvor::clLime);
    rig.window.SetGaugeMax(1000);
    QCOMPARE(gauge.RepaintsAsked(), start + 2);
    rig.window.SetGaugeColor(zelvor::clRed);
    QCOMPARE(gauge.RepaintsAsked(), start + 3);
    // A maximum below the position lowers the position: a full gauge.
    rig.window.SetGaugeMax(5);
    QCOMPARE(gauge.Model().Percent(), 100);
  }

  void ScreenReadersSeeNamedControlsAndAProgressBarWithItsValue() {
    Rig rig;
    QVERIFY(rig.Show());
    const auto accessible = [&rig](std::string_view name) {
      // Qt owns the interface returned here, so the test must not delete it.
      return QAccessible::queryAccessibleInterface(rig.Control(name));
    };
    const struct {
      const char* control;
      QAccessible::Role role;
      const char* name;
    } cases[] = {{"btnWrite", QAccessible::Button, "Write"},
                 {"btnClose", QAccessible::Button, "Close"},
                 {"btnBrowse", QAccessible::Button, "Browse"},
                 {"txtFile", QAccessible::EditableText, "File:"},
                 {"lblStat", QAccessible::StaticText, "Browse to a HEX file and click \"Write\""},
                 {"ggeDownload", QAccessible::ProgressBar, "0%"}};
    for (const auto& c : cases) {
      QAccessibleInterface* control = accessible(c.control);
      QVERIFY2(control != nullptr, c.control);
      QCOMPARE(control->role(), c.role);
      QCOMPARE(control->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
    rig.window.SetGaugeMax(200);
    rig.window.SetGaugeProgress(150);
    QAccessibleValueInterface* value = accessible("ggeDownload")->valueInterface();
    QVERIFY(value != nullptr);
    // The value reported is the percentage, 150 of 200 being 75, with 100 as its maximum, and not
    // the raw position.
    QCOMPARE(value->currentValue().toInt(), 75);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(accessible("ggeDownload")->text(QAccessible::Name), QStringLiteral("75%"));
  }
};

// Run with QT_SCALE_FACTOR and ZELVOR_EXPECT_SCALE set alike: the table's
// 96-dpi numbers are the window's logical pixels, so the screen's scale
// factor scales every one of them.
class ScaledLoaderWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void TheWindowScalesWithTheScreen() {
    // A variable that is not set, or is not a number, converts to 0, and the test is then skipped.
    const double scale = qEnvironmentVariable("ZELVOR_EXPECT_SCALE").toDouble();
    if (scale <= 0) QSKIP("ZELVOR_EXPECT_SCALE is not set");
    Rig rig;
    QVERIFY(rig.Show());
    QCOMPARE(rig.window.devicePixelRatio(), scale);
    const QImage image = rig.window.grab().toImage();
    // A widget is grabbed in device pixels, so the image must be larger than the logical size by
    // the scale factor.
    QCOMPARE(image.size(), QSize(qRound(zelvor::ui::ClientWidth * scale),
                                 qRound(zelvor::ui::ClientHeight * scale)));
    // The gauge's bar is drawn at the screen's pixels, not stretched from the table's.
    const QImage gauge = rig.window.Gauge().grab().toImage();
    // 425 is the gauge's width in logical pixels. At a scale of 1.5 that is 637.5, which qRound
    // takes to 638.
    QCOMPARE(gauge.width(), qRound(425 * scale));
  }

  // Panel3's sunken border and raised bevel around the gauge, in the window
  // as the screen shows it (a fractional scale puts Panel3 on half pixels):
  // four whole lines on every side, each of its own colour, one to a few
  // pixels wide, and at each corner the dark line of a pair taking the
  // pixels it shares with the light one, as at the table's own size.
  void TheGaugesBorderIsWholeAtThisScale() {
    const double scale = qEnvironmentVariable("ZELVOR_EXPECT_SCALE").toDouble();
    if (scale <= 0) QSKIP("ZELVOR_EXPECT_SCALE is not set");
    Rig rig;
    QVERIFY(rig.Show());
    const QImage image = rig.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette& colours = rig.Control("Panel3")->palette();
    const auto rgb = [&colours](QPalette::ColorRole role) {
      return colours.color(role).rgb() & 0xFFFFFF;
    };
    const QRgb face = rgb(QPalette::Button);
    // Each ring from the outside in: its top and left colour, its bottom and right one.
    const std::array<std::pair<QRgb, QRgb>, 4> rings{
        {{rgb(QPalette::Mid), rgb(QPalette::Light)},
         {rgb(QPalette::Shadow), rgb(QPalette::Midlight)},
         {rgb(QPalette::Light), rgb(QPalette::Shadow)},
         {rgb(QPalette::Midlight), rgb(QPalette::Mid)}}};
    const auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    const int widest = static_cast<int>(std::ceil(scale));

    // Panel3 is at 6,24 in Panel2, 433 by 25, on Panel2's face; the lines are
    // found by walking in from that face along a quarter of the gauge.
    const int quarterX = qRound((6 + 433 / 4) * scale);
    const int quarterY = qRound((24 + 25 / 2) * scale);
    // edges(from, step, read): where the face ends and each ring begins,
    // walking from the face inward, then where the white gauge begins.
    const auto edges = [&](int from, int step, const std::function<QRgb(int)>& read,
                           bool topLeft) -> std::optional<std::array<int, 5>> {
      std::array<int, 5> found{};
      int i = from;
      for (int guard = 0; read(i) == face && guard < 10 * widest; ++guard) i += step;
      for (std::size_t ring = 0; ring < rings.size(); ++ring) {
        const QRgb colour = topLeft ? rings[ring].first : rings[ring].second;
        found[ring] = i;
        int width = 0;
        while (read(i) == colour && width <= widest) {
          i += step;
          ++width;
        }
        if (width < 1 || width > widest) {
          qWarning("ring %zu: %d pixels of %06x at %d (step %d), then %06x", ring, width, colour,
                   found[ring], step, read(i));
          return std::nullopt;
        }
      }
      found[4] = i;
      if (read(i) != 0xFFFFFF) {
        qWarning("no white gauge at %d (step %d) but %06x", i, step, read(i));
        return std::nullopt;
      }
      return found;
    };
    const auto column = [&](int y) { return at(quarterX, y); };
    const auto row = [&](int x) { return at(x, quarterY); };
    const auto top = edges(qRound(20 * scale), 1, column, true);
    const auto bottom = edges(qRound(53 * scale), -1, column, false);
    const auto left = edges(qRound(2 * scale), 1, row, true);
    const auto right = edges(qRound(440 * scale), -1, row, false);
    QVERIFY(top && bottom && left && right);

    // Every pixel of the frame, corners included: in ring k when it is
    // outside ring k + 1's rectangle; the bottom and right bands have the
    // dark colour.
    for (int y = (*top)[0]; y <= (*bottom)[0]; ++y) {
      for (int x = (*left)[0]; x <= (*right)[0]; ++x) {
        std::size_t ring = 0;
        while (ring < rings.size() && x >= (*left)[ring + 1] && x <= (*right)[ring + 1] &&
               y >= (*top)[ring + 1] && y <= (*bottom)[ring + 1]) {
          ++ring;
        }
        if (ring == rings.size()) continue;  // the gauge
        const bool dark = x > (*right)[ring + 1] || y > (*bottom)[ring + 1];
        const QRgb expected = dark ? rings[ring].second : rings[ring].first;
        if (at(x, y) != expected) {
          QFAIL(qPrintable(QStringLiteral("pixel %1,%2 of ring %3 is %4, not %5")
                               .arg(x)
                               .arg(y)
                               .arg(ring)
                               .arg(at(x, y), 6, 16, QLatin1Char('0'))
                               .arg(expected, 6, 16, QLatin1Char('0'))));
        }
      }
    }
    // The gauge fills what the lines leave, to its corners.
    for (const auto& [x, y] :
         {std::pair{(*left)[4], (*top)[4]}, std::pair{(*right)[4], (*top)[4]},
          std::pair{(*left)[4], (*bottom)[4]}, std::pair{(*right)[4], (*bottom)[4]}}) {
      QCOMPARE(at(x, y), 0xFFFFFFu);
    }
  }
};

int main(int argc, char** argv) {
  // Qt's offscreen platform unless the caller chose another.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int failures = 0;
  if (qEnvironmentVariableIsSet("ZELVOR_EXPECT_SCALE")) {
    ScaledLoaderWindowTest scaled;
    return QTest::qExec(&scaled, argc, argv);
  }
  LoaderWindowTest window;
  failures += QTest::qExec(&window, argc, argv);
  return failures == 0 ? 0 : 1;
}

#include "LoaderWindowTest.moc"
