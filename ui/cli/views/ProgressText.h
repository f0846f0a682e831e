#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/GaugeModel.h"

namespace zelvor::cli {

// Terminal colours, for whoever paints on a terminal that allows them.
namespace ansi {
inline constexpr const char* Green = "\x1b[32m";
inline constexpr const char* Red = "\x1b[31m";
inline constexpr const char* BoldRed = "\x1b[1;31m";
inline constexpr const char* Plain = "\x1b[0m";
inline constexpr const char* EraseLine = "\x1b[2K";
}  // namespace ansi

// "[########............]  40%": the bar, width characters between the
// brackets, and the percentage. With colour the bar is green, or red once the
// write failed; without, a failed bar says so in words.
std::string ProgressBar(unsigned percent, bool failed, int width, bool colour);

// The columns text takes on a terminal: colour sequences take none, nor do
// UTF-8 continuation bytes.
std::size_t TerminalColumns(const std::string& text);

// The gauge of one write as a terminal shows it: a bar redrawn in place, or,
// where nothing can be redrawn, a line for each quarter of the way. A bar
// belongs under the status text of its phase: none is shown after a new
// text until the position moves. The single board's view and each board of
// several draw with this.
class GaugeText {
 public:
  void SetMax(std::uint32_t maximum) { model_.SetMax(maximum); }
  void SetPosition(std::uint32_t position) {
    model_.SetPosition(position);
    moved_ = true;
  }
  // True when the gauge turned red just now.
  bool SetColor(GaugeColor color) { return model_.SetColor(color) && color == clRed; }
  // A status text was shown: the next bar starts afresh under it.
  void NewStatus() {
    moved_ = false;
    shown_ = -1;
  }

  unsigned Percent() const { return static_cast<unsigned>(model_.Percent()); }
  bool Failed() const { return model_.Color() == clRed; }
  bool MovedSinceStatus() const { return moved_; }

  // On a terminal: true when the bar shows another percentage than the one
  // drawn last, which it then takes as drawn.
  bool TakeRedraw();
  // Without one: "25%", "50%"... for every quarter passed since the last
  // call, however far the position moved in between.
  std::vector<std::string> TakeQuarterLines();
  // Without one: where a failed bar stopped, "40% (red: failed)".
  std::string TakeFailedLine();

 private:
  GaugeModel model_;
  bool moved_ = false;
  // The percentage last drawn or told; -1 when nothing was since the status.
  int shown_ = -1;
};

}  // namespace zelvor::cli
