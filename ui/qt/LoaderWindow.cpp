#include "ui/qt/LoaderWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <limits>

#include "download/StatusTexts.h"

namespace zelvor::ui {

namespace {

QString Text(std::wstring_view text) {
  // The size is passed because a string_view need not end in a null character.
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

// The distance from a control's left edge to the nearest sibling that starts
// right of it on the same rows: the most its text may take.
int RoomRightOf(std::size_t index) {
  // For Label1 (left 6) the file box starts at 32 and Browse at 380, both on its rows, so the room
  // is 26. With no neighbour on the right it stays at the largest int, which sets no limit.
  const ControlLayout& control = LoaderLayout[index];
  int room = std::numeric_limits<int>::max();
  for (const ControlLayout& other : LoaderLayout) {
    if (&other == &control || other.parent != control.parent) continue;
    // Two row ranges overlap when each starts above the other's end; controls that merely touch do
    // not count.
    const bool sameRows =
        other.top < control.top + control.height && control.top < other.top + other.height;
    if (sameRows && other.left > control.left) room = std::min(room, other.left - control.left);
  }
  return room;
}

}  // namespace

int LabelWidth(int tableWidth, int textWidth, int room) {
  // With a table width of 20 and room for 26, a text of 24 gets 24, one of 40 is held to 26 and
  // one of 15 keeps 20. The table's width wins even over a smaller room.
  return std::max(tableWidth, std::min(textWidth, room));
}

LoaderWindow::LoaderWindow(Application& application, std::filesystem::path firstArgument,
                           BoardSearch search, SerialPortFactory createPort)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      Application_(application),
      frm_(*this, application.Pump(), std::move(createPort)),
      controller_(*this, frm_, application.Pump(), std::move(firstArgument), std::move(search)),
      focusLoan_({[this] { return focusWidget(); },
                  [](QWidget* control) { control->setFocus(Qt::OtherFocusReason); },
                  [this](QWidget* at) { return NextTabStop(at); },
                  [this](QWidget* control) {
                    return std::any_of(
                        SwitchedButtons.begin(), SwitchedButtons.end(),
                        [&](std::string_view name) { return Control(name) == control; });
                  },
                  [this] { return Control("txtFile"); }}) {
  GaugeWidget::InstallAccessibility();
  setWindowTitle(Text(WindowCaption));
  setObjectName(QStringLiteral("frmBootloader"));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  // The desktop's own face, at the table's size: the window looks like the
  // desktop's other windows and keeps the table's proportions.
  QFont font = QApplication::font();
  font.setPixelSize(FontHeight);
  setFont(font);
  setFixedSize(ClientWidth, ClientHeight);

  ChooseFile = [this]() -> std::optional<QString> {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Hex Files (*.hex)"));
    if (file.isEmpty()) return std::nullopt;
    return file;
  };

  CreateControls();
  // The status line's first text, until the first status of a write or the
  // invitation to browse replaces it.
  lblStat_->setText(FromUtf8(std::string(status_text::Searching)));
  Application_.SetMainWindow(this);
  focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged,
                                 [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

LoaderWindow::~LoaderWindow() {
  // The child widgets are destroyed after this body, in QWidget's destructor, and a focus change
  // then must not reach FocusMoved.
  QObject::disconnect(focusWatch_);
  Application_.SetMainWindow(nullptr);
}

void LoaderWindow::CreateControls() {
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    const ControlLayout& control = LoaderLayout[i];
    // A parent has to stand before its children in the table, as Panel3 (3) does before
    // ggeDownload (4); otherwise its entry here would still be null. The Qt parent owns the
    // widget, and controls_ only refers to it.
    QWidget* parent = control.parent == NoParent ? this : controls_[control.parent];
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::Panel:
        widget = new BevelPanel(control.bevel, control.border, parent);
        break;
      case ControlKind::Label: {
        auto* label = new QLabel(Text(control.text), parent);
        // Keeps Qt from reading a text that looks like markup as rich text.
        label->setTextFormat(Qt::PlainText);
        if (control.name == "lblStat") {
          label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
          QPalette colours = label->palette();
          colours.setColor(QPalette::WindowText, Qt::black);
          label->setPalette(colours);
          lblStat_ = label;
        }
        widget = label;
        break;
      }
      case ControlKind::Edit:
        txtFile_ = new QLineEdit(parent);
        // Enter in the file box presses the default button, which is Write.
        QObject::connect(txtFile_, &QLineEdit::returnPressed,
                         [this] { static_cast<QPushButton*>(Control(DefaultButton))->click(); });
        widget = txtFile_;
        break;
      case ControlKind::Button: {
        // Set explicitly because Qt turns this on by itself only for buttons inside a QDialog.
        auto* button = new QPushButton(Text(control.text), parent);
        // Enter presses the focused button, as in a dialog.
        button->setAutoDefault(true);
        button->setDefault(control.name == DefaultButton);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(Text(control.hint));
        // Copied into the handler; it views a literal of the constant table, so it stays valid for
        // as long as the button lives.
        const std::string_view name = control.name;
        QObject::connect(button, &QPushButton::clicked, [this, name] {
          // Exceptions must not travel through Qt's signal delivery, so Guard ends them here.
          Guard([this, name] {
            if (name == "btnWrite") btnWriteClick();
            if (name == "btnClose") btnCloseClick();
            if (name == "btnBrowse") btnBrowseClick();
          });
        });
        widget = button;
        break;
      }
      case ControlKind::Gauge:
        gauge_ = new GaugeWidget(parent);
        widget = gauge_;
        break;
    }
    widget->setObjectName(
        QString::fromLatin1(control.name.data(), static_cast<qsizetype>(control.name.size())));
    if (control.kind == ControlKind::Panel || control.kind == ControlKind::Label ||
        control.kind == ControlKind::Gauge) {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    int width = control.width;
    // lblStat keeps the table's width: its text changes later without a new layout, and it is
    // centred in that width.
    if (control.kind == ControlKind::Label && control.name != "lblStat") {
      width = LabelWidth(control.width, widget->sizeHint().width(), RoomRightOf(i));
    }
    // Positions count from the parent's client area, inside its border.
    const QPoint origin = parent->contentsRect().topLeft();
    widget->setGeometry(origin.x() + control.left, origin.y() + control.top, width, control.height);
    controls_[i] = widget;
  }
  // "File:" names the file box for screen readers.
  static_cast<QLabel*>(Control("Label1"))->setBuddy(txtFile_);
  // The table's order among siblings is the tab order: the buttons of the
  // bottom row, then the file box and Browse.
  setTabOrder(Control("btnWrite"), Control("btnClose"));
  // The calls run from first to last because each one moves its second widget to just behind its
  // first.
  setTabOrder(Control("btnClose"), Control("txtFile"));
  setTabOrder(Control("txtFile"), Control("btnBrowse"));
}

void LoaderWindow::Show() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // On a 1920 by 1080 screen at the origin the centre is (959, 539), so the 444 by 130 window
    // goes to (737, 474).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  Control("btnWrite")->setFocus(Qt::ActiveWindowFocusReason);
  activateWindow();
  // Last, so that the window is visible and focused before the controller shows a message or arms
  // the start-up timer.
  FormActivate();
}

QString LoaderWindow::StatusText() const { return lblStat_->text(); }

QString LoaderWindow::StatusTip() const { return lblStat_->toolTip(); }

std::filesystem::path LoaderWindow::FileBoxText() const {
  const QString text = txtFile_->text();
  // Decoding a name that is not UTF-8 loses its odd bytes; while the text is
  // the one shown for it, the path is the one given, byte for byte.
  if (!shownText_.isNull() && text == shownText_) return shownPath_;
  // The file system's own encoding of the text, as the first argument came.
  const QByteArray bytes = QFile::encodeName(text);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void LoaderWindow::ShowFileBoxText(const std::filesystem::path& text) {
  shownPath_ = text;
  shownText_ = QFile::decodeName(QByteArray::fromStdString(text.native()));
  txtFile_->setText(shownText_);
  Tell("file", text.native());
}

void LoaderWindow::btnBrowseClick() {
  if (!ChooseFile) return;
  const std::optional<QString> file = ChooseFile();
  if (!file) return;
  txtFile_->setText(*file);
  Tell("file", file->toStdString());
}

// Qt delivers the close event before close() returns, so when the Write action calls this,
// closing_ is already set as it decides whether to retry.
void LoaderWindow::CloseWindow() { close(); }

void LoaderWindow::closeEvent(QCloseEvent* event) {
  // The window stays until the program's clean-up: a download may still be
  // running further down the stack, and it reports into this window.
  event->ignore();
  Guard([this] { controller_.CloseRequested(); });
}

void LoaderWindow::SetStatusText(const std::string& text) {
  lblStat_->setText(FromUtf8(text));
  // A reason belongs to the text before it, so SetStatusReason has to come after this call or its
  // tooltip is lost.
  lblStat_->setToolTip(QString());
  Tell("status", text);
}

void LoaderWindow::SetStatusReason(const std::string& reason) {
  lblStat_->setToolTip(FromUtf8(reason));
  Tell("reason", reason);
}

void LoaderWindow::SetGaugeMax(std::uint32_t maximum) {
  gauge_->SetMax(maximum);
  TellGauge();
}

void LoaderWindow::SetGaugeProgress(std::uint32_t position) {
  // Read before the model changes, so that progress within the same percent is not reported.
  const int before = gauge_->Model().Percent();
  gauge_->SetPosition(position);
  if (gauge_->Model().Percent() != before) TellGauge();
}

void LoaderWindow::SetGaugeColor(GaugeColor color) {
  const GaugeColor before = gauge_->Model().Color();
  gauge_->SetColor(color);
  if (color != before) TellGauge();
}

void LoaderWindow::SetWriteEnabled(bool enabled) {
  // The controller hears first: writeReenabled_ is then set by the time the button can be pressed,
  // and a click during the error pause is queued as a retry instead of dropped.
  controller_.WriteEnabledChanging(enabled);
  EnableButton("btnWrite", enabled);
}

void LoaderWindow::SetCloseEnabled(bool enabled) { EnableButton("btnClose", enabled); }

// If btnWrite has the focus when it is disabled, the loan passes over btnClose, a switched button,
// and parks the focus in txtFile. Enabling btnWrite returns it if it is still there.
void LoaderWindow::EnableButton(std::string_view name, bool enabled) {
  QWidget* button = Control(name);
  const bool changes = button->isEnabled() != enabled;
  // Before Qt would hand the focus of the disabled button on by itself.
  if (!enabled) focusLoan_.BeforeDisabling(button);
  button->setEnabled(enabled);
  // After setEnabled, since a disabled widget cannot take the focus.
  if (enabled) focusLoan_.AfterEnabling(button);
  if (changes) Tell(name == "btnWrite" ? "write" : "close", enabled ? "enabled" : "disabled");
}

QWidget* LoaderWindow::NextTabStop(QWidget* at) const {
  // The focus chain is a ring that also holds panels and labels, hence the stop at the starting
  // point and the test of the focus policy.
  for (QWidget* next = at->nextInFocusChain(); next != nullptr && next != at;
       next = next->nextInFocusChain()) {
    if (next->window() == this && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
      return next;
    }
  }
  return nullptr;
}

void LoaderWindow::FocusMoved(QWidget* now) {
  // The focus is null when the application loses it, and another window's widget while a dialog is
  // open; the default button stays as it was in both cases.
  if (now == nullptr || now->window() != this) return;
  auto* focusedButton = qobject_cast<QPushButton*>(now);
  for (const ControlLayout& control : LoaderLayout) {
    if (control.kind != ControlKind::Button) continue;
    auto* button = static_cast<QPushButton*>(Control(control.name));
    button->setDefault(focusedButton != nullptr ? button == focusedButton
                                                : control.name == DefaultButton);
  }
  Tell("focus", NameOf(now));
}

std::string LoaderWindow::NameOf(const QWidget* control) const {
  for (std::size_t i = 0; i < LoaderLayout.size(); ++i) {
    if (controls_[i] == control) return std::string(LoaderLayout[i].name);
  }
  // A widget outside the table, such as the window itself, has an empty name.
  return {};
}

void LoaderWindow::Tell(std::string_view what, const std::string& value) const {
  if (Report) Report(std::string(what) + ": " + value);
}

void LoaderWindow::TellGauge() const {
  // Percentage and colour share one line, so a change to either repeats both; a colour other than
  // clRed is reported as lime.
  Tell("gauge",
       gauge_->PercentText().toStdString() + (gauge_->Model().Color() == clRed ? " red" : " lime"));
}

}  // namespace zelvor::ui
