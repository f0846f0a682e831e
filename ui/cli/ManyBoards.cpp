#include "ui/cli/ManyBoards.h"

#include <algorithm>

namespace zelvor::cli {

namespace {

constexpr int BoardBarWidth = 20;
// How often the lines on a terminal are redrawn at most.
constexpr std::chrono::milliseconds PaintInterval{100};
// Without a terminal nothing is redrawn: the main thread only waits for the
// boards, which wake it as each ends.
constexpr std::chrono::seconds IdleWait{1};
// A terminal that does not tell its width is taken to be this wide.
constexpr int DefaultColumns = 80;

std::size_t Columns(const std::string& text) { return TerminalColumns(text); }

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

std::string ElapsedText(Duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

}  // namespace

void LinePrinter::Line(const std::string& text) { Write(text + "\n"); }

void LinePrinter::Write(const std::string& text) {
  const std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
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
    }
    gauge_.NewStatus();
  }
  // A terminal's line has no room for it: the summary shows it.
  void SetStatusReason(const std::string& reason) override {
    if (!owner_.interactive_) owner_.printer_.Line(port_ + ":   " + reason);
  }
  void SetGaugeMax(std::uint32_t maximum) override {
    gauge_.SetMax(maximum);
    Moved();
  }
  void SetGaugeProgress(std::uint32_t position) override {
    gauge_.SetPosition(position);
    Moved();
  }
  void SetGaugeColor(GaugeColor color) override {
    if (!gauge_.SetColor(color)) return;
    if (owner_.interactive_) {
      Share([&] { sharedRed_ = true; });
    } else if (gauge_.MovedSinceStatus()) {
      // As the single board's plain gauge says where its bar stopped.
      owner_.printer_.Line(port_ + ": " + gauge_.TakeFailedLine());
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
    if (owner_.interactive_) {
      if (gauge_.TakeRedraw()) Share([&] { sharedPercent_ = gauge_.Percent(); });
      return;
    }
    // Every quarter passed has its line, as on a single board.
    if (!gauge_.MovedSinceStatus()) return;
    for (const std::string& line : gauge_.TakeQuarterLines()) {
      owner_.printer_.Line(port_ + ": " + line);
    }
  }

  MultiBoardView& owner_;
  const std::string port_;
  GaugeText gauge_;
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
      lines += ansi::EraseLine;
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

BoardsPainter MultiBoardView::Painting() {
  return {[this] { Paint(); }, interactive_ ? Duration(PaintInterval) : Duration(IdleWait)};
}

std::string MultiBoardView::LineText(const std::string& port, std::size_t portWidth,
                                     unsigned percent, bool red, const std::string& status,
                                     int columns, bool colour) {
  const std::string head = PadTo(port, portWidth) + "  ";
  const std::string bar = ProgressBar(percent, red, BoardBarWidth, colour) + "  ";
  // One column short of the width: a line that fills it would move the
  // cursor on to the next on some terminals, and the redraw counts lines.
  const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  const std::size_t beforeStatus = TerminalColumns(head + bar);
  if (beforeStatus + Columns(status) <= room) return head + bar + status;
  if (beforeStatus >= room) return CutToColumns(head, room);
  return head + bar + CutToColumns(status, room - beforeStatus);
}

ExitStatus ManyBoardsExitStatus(const std::vector<WriteResult>& results) {
  const WriteResult* first = FirstUnwritten(results);
  return first ? ExitStatusFor(first->cause) : ExitStatus::Written;
}

std::vector<std::string> SummaryLines(
    const std::vector<WriteResult>& results, Duration overall,
    const std::function<std::vector<std::string>(const WriteResult&)>& advise) {
  std::size_t portWidth = 0;
  std::size_t textWidth = 0;
  std::size_t written = 0;
  for (const WriteResult& result : results) {
    portWidth = std::max(portWidth, Columns(result.port));
    textWidth = std::max(textWidth, Columns(result.text));
    if (result.Written()) ++written;
  }
  std::vector<std::string> lines{"Summary:"};
  for (const WriteResult& result : results) {
    lines.push_back("  " + PadTo(result.port, portWidth) + "  " + PadTo(result.text, textWidth) +
                    "  " + ElapsedText(result.elapsed));
    const std::string under = "  " + std::string(portWidth, ' ') + "    ";
    if (!result.reason.empty()) lines.push_back(under + result.reason);
    if (result.Written() || !advise) continue;
    for (const std::string& line : advise(result)) lines.push_back(under + line);
  }
  lines.push_back(std::to_string(written) + " of " + std::to_string(results.size()) +
                  " boards written, " + ElapsedText(overall) + " in all");
  return lines;
}

}  // namespace zelvor::cli
