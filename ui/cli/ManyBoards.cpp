#include "ui/cli/ManyBoards.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "discovery/BoardPortFinder.h"
#include "download/MessagePump.h"
#include "platform/Terminal.h"
#include "ui/cli/Advice.h"
#include "ui/cli/Colour.h"
#include "ui/cli/Commands.h"
#include "ui/cli/HandshakeDeadline.h"
#include "ui/cli/OutcomeView.h"
#include "ui/cli/TerminalLoaderView.h"

namespace zelvor::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BarWidth = 20;
constexpr unsigned PlainStep = 25;
// How often the lines on a terminal are redrawn at most.
constexpr std::chrono::milliseconds PaintInterval{100};
// Without a terminal nothing is redrawn: the main thread only waits for the
// boards, which wake it as each ends.
constexpr std::chrono::seconds IdleWait{1};
// A terminal that does not tell its width is taken to be this wide.
constexpr int DefaultColumns = 80;
const char* const Green = "\x1b[32m";
const char* const Red = "\x1b[31m";
const char* const Plain = "\x1b[0m";
const char* const EraseLine = "\x1b[2K";

// Characters as a terminal counts them: UTF-8 continuation bytes take no column.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// text cut to at most columns characters, never inside a UTF-8 sequence.
std::string CutToColumns(const std::string& text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) return text.substr(0, i);
  }
  return text;
}

std::string PadTo(std::string text, std::size_t columns) {
  const std::size_t have = Columns(text);
  if (have < columns) text.append(columns - have, ' ');
  return text;
}

std::string Seconds(Duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

// Keeps the latest status text the engine gave, whatever the views behind
// it make of it.
class LatestStatusView final : public ForwardingLoaderView {
 public:
  explicit LatestStatusView(LoaderView& inner) : ForwardingLoaderView(inner) {}
  void SetStatusText(const std::string& text) override {
    latest_ = text;
    ForwardingLoaderView::SetStatusText(text);
  }
  const std::string& Latest() const { return latest_; }

 private:
  std::string latest_;
};

}  // namespace

void LinePrinter::Line(const std::string& text) { Write(text + "\n"); }

void LinePrinter::Write(const std::string& text) {
  const std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void MailboxEventQueue::Post(std::function<void()> request) {
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // After the request is in: the woken thread looks for it once it has
  // dispatched, so it cannot miss it.
  inner_.Wake();
}

void MailboxEventQueue::DispatchPending() {
  inner_.DispatchPending();
  std::vector<std::function<void()>> requests;
  {
    const std::lock_guard lock(mutex_);
    requests.swap(requests_);
  }
  for (const auto& request : requests) request();
}

// One board as the runner shows it. The gauge's figures are the board
// thread's alone; what the painter draws is shared under the owner's mutex.
class MultiBoardView::BoardView final : public LoaderView {
 public:
  BoardView(MultiBoardView& owner, std::string port) : owner_(owner), port_(std::move(port)) {}

  void SetStatusText(const std::string& text) override {
    if (owner_.interactive_) {
      Share([&] { status_ = text; });
    } else {
      owner_.printer_.Line(port_ + ": " + text);
      printedPercent_ = -1;
    }
    movedSinceStatus_ = false;
  }
  // A terminal's line has no room for it: the summary shows it.
  void SetStatusReason(const std::string& reason) override {
    if (!owner_.interactive_) owner_.printer_.Line(port_ + ":   " + reason);
  }
  void SetGaugeMax(std::uint32_t maximum) override {
    maximum_ = maximum;
    if (position_ > maximum_) position_ = maximum_;
    Moved();
  }
  void SetGaugeProgress(std::uint32_t position) override {
    position_ = position;
    movedSinceStatus_ = true;
    Moved();
  }
  void SetGaugeColor(GaugeColor color) override {
    const bool turnedRed = color == clRed && !red_;
    red_ = color == clRed;
    if (owner_.interactive_) {
      Share([&] { sharedRed_ = red_; });
    } else if (turnedRed && movedSinceStatus_) {
      // As the single board's plain gauge says where its bar stopped.
      owner_.printer_.Line(port_ + ": " + std::to_string(GaugePercent(position_, maximum_)) +
                           "% (red: failed)");
    }
  }
  void SetWriteEnabled(bool) override {}
  void SetCloseEnabled(bool) override {}
  void CloseWindow() override {}

  // Under the owner's mutex.
  std::string Text(int columns, bool colour) const {
    return LineText(port_, owner_.portWidth_, sharedPercent_, sharedRed_, status_, columns, colour);
  }

 private:
  template <typename Change>
  void Share(Change change) {
    const std::lock_guard lock(owner_.mutex_);
    change();
    owner_.dirty_ = true;
  }

  void Moved() {
    const unsigned percent = GaugePercent(position_, maximum_);
    if (owner_.interactive_) {
      if (percent != shownPercent_) {
        shownPercent_ = percent;
        Share([&] { sharedPercent_ = percent; });
      }
      return;
    }
    // Every quarter passed has its line, as on a single board.
    if (!movedSinceStatus_ || static_cast<int>(percent) == printedPercent_) return;
    const unsigned before = printedPercent_ < 0 ? 0 : static_cast<unsigned>(printedPercent_);
    printedPercent_ = static_cast<int>(percent);
    for (unsigned quarter = before / PlainStep + 1; quarter <= percent / PlainStep; ++quarter) {
      owner_.printer_.Line(port_ + ": " + std::to_string(quarter * PlainStep) + "%");
    }
  }

  MultiBoardView& owner_;
  const std::string port_;
  std::uint32_t maximum_ = 100;
  std::uint32_t position_ = 0;
  bool red_ = false;
  bool movedSinceStatus_ = false;
  int printedPercent_ = -1;
  unsigned shownPercent_ = 0;
  // Shared with the painter.
  std::string status_;
  unsigned sharedPercent_ = 0;
  bool sharedRed_ = false;
};

MultiBoardView::MultiBoardView(LinePrinter& printer, bool interactive, int columns, bool colour,
                               const std::vector<std::string>& ports)
    : printer_(printer),
      interactive_(interactive),
      columns_(columns > 0 ? columns : DefaultColumns),
      colour_(colour) {
  for (const std::string& port : ports) {
    portWidth_ = std::max(portWidth_, Columns(port));
    boards_.push_back(std::make_unique<BoardView>(*this, port));
  }
}

MultiBoardView::~MultiBoardView() = default;

LoaderView& MultiBoardView::Board(std::size_t index) { return *boards_.at(index); }

void MultiBoardView::Paint() {
  if (!interactive_) return;
  std::string lines;
  {
    const std::lock_guard lock(mutex_);
    if (!dirty_) return;
    dirty_ = false;
    for (const auto& board : boards_) {
      lines += '\r';
      lines += EraseLine;
      lines += board->Text(columns_, colour_);
      lines += '\n';
    }
  }
  // A change that shows no different (a colour set again) is not redrawn.
  if (lines == paintedLines_) return;
  // Back to the first board's line, which the last paint left behind.
  const std::string up =
      paintedLines_.empty() ? std::string() : "\x1b[" + std::to_string(boards_.size()) + "A";
  paintedLines_ = lines;
  printer_.Write(up + lines);
}

std::string MultiBoardView::LineText(const std::string& port, std::size_t portWidth,
                                     unsigned percent, bool red, const std::string& status,
                                     int columns, bool colour) {
  percent = std::min(percent, 100u);
  const int filled = static_cast<int>(percent) * BarWidth / 100;
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(BarWidth - filled), '.') + "]";
  char figure[8];
  std::snprintf(figure, sizeof figure, " %3u%%", percent);
  bar += figure;
  const std::string head = PadTo(port, portWidth) + "  ";
  // One column short of the width: a line that fills it would move the
  // cursor on to the next on some terminals, and the redraw counts lines.
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  const std::string whole = head + bar + "  " + status;
  if (Columns(whole) > room) {
    const std::size_t beforeStatus = Columns(head + bar + "  ");
    if (beforeStatus >= room) return CutToColumns(head, room);
    return head + (colour ? (red ? Red : Green) + bar + Plain : bar) + "  " +
           CutToColumns(status, room - beforeStatus);
  }
  if (!colour) return whole;
  return head + (red ? Red : Green) + bar + Plain + "  " + status;
}

// Threads of one process, not a process per board: each engine is
// single-threaded and keeps all its state in its own objects (the loader,
// its view, pump, queue and port), so nothing is shared but the printer and
// the painted lines. One process has one console control handler for Ctrl+C
// on Windows and one signal on Linux, which the main thread turns into a
// Close on each board's own thread, and one place that paints the lines and
// sums up. Child processes would each need the console's Ctrl+C, their
// output gathered over pipes, and their outcome sent back to be summed up.
std::vector<BoardOutcome> WriteBoards(const std::filesystem::path& file,
                                      const std::vector<std::string>& ports,
                                      const BoardWiring& wiring, MultiBoardView& view) {
  struct Board {
    std::mutex mutex;
    // The board's queue while its write runs.
    MailboxEventQueue* mailbox = nullptr;
    std::function<void()> close;
    bool closeRequested = false;
    BoardOutcome outcome;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Board>> boards;
  for (const std::string& port : ports) {
    boards.push_back(std::make_unique<Board>());
    boards.back()->outcome.port = port;
  }
  std::atomic<std::size_t> finished{0};

  // Ctrl+C is every unfinished board's Close button.
  const auto console = platform::CreateEventQueue([&boards] {
    for (const auto& board : boards) {
      const std::lock_guard lock(board->mutex);
      board->closeRequested = true;
      if (board->mailbox != nullptr) board->mailbox->Post(board->close);
    }
  });

  auto run = [&](Board& board, LoaderView& shown) {
    const auto start = Clock::now();
    BoardOutcome& outcome = board.outcome;
    try {
      const auto platformQueue = platform::CreateEventQueue();
      MailboxEventQueue mailbox(*platformQueue);
      MessagePump pump(mailbox);
      pump.SetLookInterval(PumpLookInterval);
      const std::unique_ptr<LoaderView> made =
          wiring.view ? wiring.view(outcome.port, shown) : nullptr;
      OutcomeView outcomeView(made ? *made : shown);
      LatestStatusView latest(outcomeView);
      TfrmBootloader* frm = nullptr;
      HandshakeDeadline deadline(latest, pump, wiring.handshakeTimeout, [&frm] {
        if (frm != nullptr) frm->btnCloseClick();
      });
      TfrmBootloader frmBootloader(
          deadline, pump,
          wiring.portFactory ? wiring.portFactory(outcome.port) : platform::CreateSerialPort);
      struct Registration {
        Board& board;
        Registration(Board& b, MailboxEventQueue& mailbox, TfrmBootloader& frm) : board(b) {
          const std::lock_guard lock(board.mutex);
          board.mailbox = &mailbox;
          board.close = [&frm] { frm.btnCloseClick(); };
          // A Close that came before the write starts is taken at its
          // first pump, after the write has forgotten earlier clicks.
          if (board.closeRequested) mailbox.Post(board.close);
        }
        ~Registration() {
          const std::lock_guard lock(board.mutex);
          board.mailbox = nullptr;
          board.close = nullptr;
        }
      } registration(board, mailbox, frmBootloader);
      frm = &frmBootloader;
      frmBootloader.btnWriteClick(file, outcome.port);
      frm = nullptr;
      outcome.status = outcomeView.Outcome(frmBootloader.mblnDownloadSuccessful);
      outcome.text = outcome.status != ExitStatus::Written && !outcomeView.FailureText().empty()
                         ? outcomeView.FailureText()
                         : latest.Latest();
      outcome.reason = outcomeView.FailureReason();
      // The limit's Close cancelled a handshake the board never answered.
      if (deadline.Expired() && outcome.status == ExitStatus::Cancelled) {
        outcome.status = ExitStatus::NoBoard;
        outcome.reason =
            "No answer from the Zelvor Board within " + SecondsText(*wiring.handshakeTimeout);
      }
      outcome.elapsed = Clock::now() - start;
      if (wiring.finished) wiring.finished(outcome);
    } catch (const std::exception& error) {
      outcome.status = ExitStatus::Failed;
      outcome.text = error.what();
    }
    outcome.elapsed = Clock::now() - start;
    ++finished;
    console->Wake();
  };

  for (std::size_t i = 0; i < boards.size(); ++i) {
    Board& board = *boards[i];
    try {
      board.thread = std::thread(run, std::ref(board), std::ref(view.Board(i)));
    } catch (const std::exception& error) {
      board.outcome.text = error.what();
      ++finished;
    }
  }
  while (finished.load() < boards.size()) {
    console->WaitUntil(Clock::now() + (view.Interactive() ? PaintInterval : IdleWait));
    console->DispatchPending();
    view.Paint();
  }
  std::vector<BoardOutcome> outcomes;
  for (const auto& board : boards) {
    if (board->thread.joinable()) board->thread.join();
    outcomes.push_back(board->outcome);
  }
  view.Paint();
  return outcomes;
}

ExitStatus ManyBoardsExitStatus(const std::vector<BoardOutcome>& outcomes) {
  for (const BoardOutcome& outcome : outcomes) {
    if (outcome.status != ExitStatus::Written) return outcome.status;
  }
  return ExitStatus::Written;
}

std::vector<std::string> SummaryLines(const std::vector<BoardOutcome>& outcomes, Duration overall) {
  std::size_t portWidth = 0;
  std::size_t textWidth = 0;
  std::size_t written = 0;
  for (const BoardOutcome& outcome : outcomes) {
    portWidth = std::max(portWidth, Columns(outcome.port));
    textWidth = std::max(textWidth, Columns(outcome.text));
    if (outcome.status == ExitStatus::Written) ++written;
  }
  std::vector<std::string> lines{"Summary:"};
  for (const BoardOutcome& outcome : outcomes) {
    lines.push_back("  " + PadTo(outcome.port, portWidth) + "  " + PadTo(outcome.text, textWidth) +
                    "  " + Seconds(outcome.elapsed));
    if (!outcome.reason.empty()) {
      lines.push_back("  " + std::string(portWidth, ' ') + "    " + outcome.reason);
    }
  }
  lines.push_back(std::to_string(written) + " of " + std::to_string(outcomes.size()) +
                  " boards written, " + Seconds(overall) + " in all");
  return lines;
}

int WriteManyBoards(const Options& options, const BoardWiring& wiring) {
  LinePrinter printer(stderr);
  std::vector<std::string> ports = options.ports;
  if (options.all) {
    printer.Line("Searching for Zelvor Serial Port");
    const auto finder = CreateBoardPortFinder({});
    ports = finder->FindBoardPorts();
    if (ports.empty()) {
      printer.Line("Cannot find the Zelvor Board");
      for (const std::string& note : finder->PortlessBoards()) printer.Line("  " + note);
      return ExitCode(ExitStatus::NoBoard);
    }
    if (ports.size() == 1) {
      printer.Line("Zelvor board on " + ports.front());
      Options single = options;
      single.all = false;
      single.ports = ports;
      return Write(single);
    }
    std::string found = "Zelvor boards on " + ports.front();
    for (std::size_t i = 1; i < ports.size(); ++i) found += ", " + ports[i];
    printer.Line(found);
  }
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (std::find(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(i), ports[i]) !=
        ports.begin() + static_cast<std::ptrdiff_t>(i)) {
      printer.Line("zelvor: --port " + ports[i] + " is given twice");
      return ExitCode(ExitStatus::Usage);
    }
  }

  const bool interactive = platform::StandardErrorIsTerminal();
  MultiBoardView view(printer, interactive, platform::StandardErrorColumns(),
                      ColoursWanted(interactive), ports);
  const auto start = Clock::now();
  const auto outcomes = WriteBoards(PathFromUtf8(*options.file), ports, wiring, view);
  const auto overall = Clock::now() - start;
  for (const std::string& line : SummaryLines(outcomes, overall)) printer.Line(line);
  if (wiring.summary) wiring.summary(outcomes, overall);
  return ExitCode(ManyBoardsExitStatus(outcomes));
}

}  // namespace zelvor::cli
