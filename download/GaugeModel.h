#pragma once

#include <cstdint>

#include "download/LoaderView.h"

namespace zelvor {

// The whole-number percentage a gauge shows: the position clamped into
// 0..maximum, truncated toward zero, and 0 for a maximum of 0.
constexpr unsigned GaugePercent(std::uint32_t position, std::uint32_t maximum) {
  if (maximum == 0) return 0;
  const std::uint64_t clamped = position > maximum ? maximum : position;
  return static_cast<unsigned>(clamped * 100 / maximum);
}

// What a gauge shows, and whether a change has to be shown again: the
// download moves the position after every code cell, and a repaint for each
// would cost more than the transfer. The window's gauge and the terminal's
// bars keep their figures in one of these.
class GaugeModel {
 public:
  // Each setter gives whether the gauge must be painted again.
  bool SetMax(std::uint32_t maximum) {
    if (maximum == maximum_) return false;
    maximum_ = maximum;
    if (position_ > maximum_) position_ = maximum_;
    percent_ = Compute();
    return true;
  }
  bool SetPosition(std::uint32_t position) {
    position_ = position > maximum_ ? maximum_ : position;
    const int percent = Compute();
    if (percent == percent_) return false;
    percent_ = percent;
    return true;
  }
  bool SetColor(GaugeColor color) {
    if (color == color_) return false;
    color_ = color;
    return true;
  }

  std::uint32_t Position() const { return position_; }
  GaugeColor Color() const { return color_; }
  int Percent() const { return percent_; }

 private:
  int Compute() const { return static_cast<int>(GaugePercent(position_, maximum_)); }

  std::uint32_t maximum_ = 100;
  std::uint32_t position_ = 0;
  GaugeColor color_ = clLime;
  int percent_ = 0;
};

}  // namespace zelvor
