/*
 * Turns a write's percentage into a bar, quarter lines or a failure line, and measures how wide a
 * text appears. The Take methods share shown_, the percentage last told, so each call reports only
 * what is new since the one before.
 */
#include "ui/cli/views/ProgressText.h"

#include <cstdio>

namespace zelvor::cli {

namespace {
constexpr unsigned QuarterStep = 25;
}  // namespace

std::string ProgressBar(unsigned percent, bool failed, int width, bool colour) {
  // Without this cap the count of dots below could turn negative and wrap to a huge size.
  if (percent > 100) percent = 100;
  // Rounds down: at width 20, 40% fills 8 places and 99% fills 19, so only 100% fills the bar.
  const int filled = static_cast<int>(percent) * width / 100;
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(width - filled), '.') + "]";
  char figure[8];
  std::snprintf(figure, sizeof figure, " %3u%%", percent);
  if (colour) return (failed ? ansi::Red : ansi::Green) + bar + ansi::Plain + figure;
  return bar + figure + (failed ? " (failed)" : "");
}

std::size_t TerminalColumns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      // A control sequence ends at its first letter.
      i += 2;
      while (i < text.size() &&
             !((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        ++i;
      }
      continue;
    }
    if ((c & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

bool GaugeText::TakeRedraw() {
  const int percent = static_cast<int>(Percent());
  if (percent == shown_) return false;
  shown_ = percent;
  return true;
}

std::vector<std::string> GaugeText::TakeQuarterLines() {
  std::vector<std::string> lines;
  const auto percent = Percent();
  if (static_cast<int>(percent) == shown_) return lines;
  const unsigned before = shown_ < 0 ? 0 : static_cast<unsigned>(shown_);
  shown_ = static_cast<int>(percent);
  // Going from 10% to 60% runs quarters 1 to 2 and gives "25%" and "50%"; a position that moved
  // back gives none.
  for (unsigned quarter = before / QuarterStep + 1; quarter <= percent / QuarterStep; ++quarter) {
    lines.push_back(std::to_string(quarter * QuarterStep) + "%");
  }
  return lines;
}

std::string GaugeText::TakeFailedLine() {
  // Marks the percentage as told, so a later call does not repeat it.
  shown_ = static_cast<int>(Percent());
  return std::to_string(Percent()) + "% (red: failed)";
}

}  // namespace zelvor::cli
