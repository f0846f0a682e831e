#include "ui/cli/views/TerminalLoaderView.h"

#include <string>

#include "ui/cli/views/Colour.h"

namespace zelvor::cli {

namespace {
constexpr int SingleBarWidth = 40;
}  // namespace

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
  if (colour_ && failureNext_) {
    std::fprintf(out_, "%s%s%s\n", ansi::BoldRed, text.c_str(), ansi::Plain);
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
  failureNext_ = false;
  statusShown_ = true;
  gauge_.NewStatus();
}

void TerminalLoaderView::SetStatusReason(const std::string& reason) {
  EndGaugeLine();
  std::fprintf(out_, "  %s\n", reason.c_str());
  std::fflush(out_);
}

void TerminalLoaderView::SetGaugeColor(GaugeColor color) {
  // A failure is seen on the bar of the phase it ended, as in the window;
  // without a terminal to redraw it, a line says where the bar stopped.
  if (!gauge_.SetColor(color) || !gauge_.MovedSinceStatus() || !statusShown_) return;
  if (interactive_) {
    gauge_.TakeRedraw();
    DrawBar();
  } else {
    std::fprintf(out_, "%s\n", gauge_.TakeFailedLine().c_str());
  }
  std::fflush(out_);
}

void TerminalLoaderView::Paint() {
  if (!gauge_.MovedSinceStatus() || !statusShown_) return;
  if (interactive_) {
    if (gauge_.TakeRedraw()) DrawBar();
  } else {
    for (const std::string& line : gauge_.TakeQuarterLines()) {
      std::fprintf(out_, "%s\n", line.c_str());
    }
  }
  std::fflush(out_);
}

void TerminalLoaderView::DrawBar() {
  std::fprintf(out_, "\r%s",
               ProgressBar(gauge_.Percent(), gauge_.Failed(), SingleBarWidth, colour_).c_str());
  gaugeLineOpen_ = true;
}

void TerminalLoaderView::EndGaugeLine() {
  if (!gaugeLineOpen_) return;
  std::fputc('\n', out_);
  gaugeLineOpen_ = false;
}

}  // namespace zelvor::cli
