#pragma once

#include <cstdint>

#include "download/LoaderView.h"

namespace zelvor::ui {

// What ggeDownload shows, and whether a change has to be painted: the
// download moves the position after every code cell, and a repaint for each
// would cost more than the transfer.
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

  std::uint32_t Max() const { return maximum_; }
  std::uint32_t Position() const { return position_; }
  GaugeColor Color() const { return color_; }
  int Percent() const { return percent_; }

 private:
  int Compute() const {
    if (maximum_ == 0) return 0;
    return static_cast<int>(std::uint64_t{position_} * 100 / maximum_);
  }

  std::uint32_t maximum_ = 100;
  std::uint32_t position_ = 0;
  GaugeColor color_ = clLime;
  int percent_ = 0;
};

}  // namespace zelvor::ui
