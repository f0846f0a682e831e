#include "ui/cli/TerminalLoaderView.h"

#include <string>

#include "ui/cli/Colour.h"
#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

namespace {
constexpr int BarWidth = 40;
constexpr unsigned PlainStep = 25;
const char* const Green = "\x1b[32m";
const char* const Red = "\x1b[31m";
const char* const BoldRed = "\x1b[1;31m";
const char* const Plain = "\x1b[0m";
}  // namespace

unsigned GaugePercent(std::uint32_t position, std::uint32_t maximum) {
  if (maximum == 0) return 0;
  const std::uint64_t clamped = position > maximum ? maximum : position;
  return static_cast<unsigned>(clamped * 100 / maximum);
}

TerminalLoaderView::TerminalLoaderView(std::FILE* out, bool interactive)
    : TerminalLoaderView(out, interactive, ColoursWanted(interactive)) {}

TerminalLoaderView::TerminalLoaderView(std::FILE* out, bool interactive, bool colour)
    : out_(out), interactive_(interactive), colour_(colour) {}

TerminalLoaderView::~TerminalLoaderView() { EndGaugeLine(); }

void TerminalLoaderView::SetStatusText(const std::string& text) {
  // The pump paints at most once a millisecond: the last progress of the
  // phase that ends here is shown before the next phase's text.
  Paint();
  EndGaugeLine();
  if (colour_ && ExitStatusForFailure(text)) {
    std::fprintf(out_, "%s%s%s\n", BoldRed, text.c_str(), Plain);
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
  paintedPercent_ = -1;
  movedSinceStatus_ = false;
}

void TerminalLoaderView::SetStatusReason(const std::string& reason) {
  EndGaugeLine();
  std::fprintf(out_, "  %s\n", reason.c_str());
  std::fflush(out_);
}

void TerminalLoaderView::SetGaugeMax(std::uint32_t maximum) {
  maximum_ = maximum;
  if (position_ > maximum_) position_ = maximum_;
}

void TerminalLoaderView::SetGaugeProgress(std::uint32_t position) {
  position_ = position;
  movedSinceStatus_ = true;
}

void TerminalLoaderView::SetGaugeColor(GaugeColor color) {
  const bool turnedRed = color == clRed && color_ != clRed;
  color_ = color;
  // A failure is seen on the bar of the phase it ended, as in the window;
  // without a terminal to redraw it, a line says where the bar stopped.
  if (!turnedRed || !movedSinceStatus_) return;
  const int percent = static_cast<int>(GaugePercent(position_, maximum_));
  if (interactive_) {
    DrawBar(percent);
  } else {
    std::fprintf(out_, "%d%% (red: failed)\n", percent);
  }
  paintedPercent_ = percent;
  std::fflush(out_);
}

void TerminalLoaderView::Paint() {
  if (!movedSinceStatus_) return;
  const int percent = static_cast<int>(GaugePercent(position_, maximum_));
  if (percent == paintedPercent_) return;
  const int before = paintedPercent_ < 0 ? 0 : paintedPercent_;
  paintedPercent_ = percent;
  if (interactive_) {
    DrawBar(percent);
  } else {
    // Every quarter passed since the last paint has its line, however far
    // the position moved in between.
    for (unsigned quarter = static_cast<unsigned>(before) / PlainStep + 1;
         quarter <= static_cast<unsigned>(percent) / PlainStep; ++quarter) {
      std::fprintf(out_, "%u%%\n", quarter * PlainStep);
    }
  }
  std::fflush(out_);
}

void TerminalLoaderView::DrawBar(int percent) {
  const int filled = percent * BarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
  if (colour_) {
    std::fprintf(out_, "\r%s[%s]%s %3d%%", color_ == clRed ? Red : Green, bar.c_str(), Plain,
                 percent);
  } else {
    std::fprintf(out_, "\r[%s] %3d%%%s", bar.c_str(), percent, color_ == clRed ? " (failed)" : "");
  }
  gaugeLineOpen_ = true;
}

void TerminalLoaderView::EndGaugeLine() {
  if (!gaugeLineOpen_) return;
  std::fputc('\n', out_);
  gaugeLineOpen_ = false;
}

}  // namespace zelvor::cli
