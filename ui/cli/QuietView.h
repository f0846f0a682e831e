#pragma once

#include <string>
#include <string_view>

#include "download/LoaderView.h"
#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

// The status text of a write that succeeded.
inline constexpr std::string_view WrittenText = "Program Written Successfully";

// For --quiet: passes on to another view only the failures, with their
// reasons, and the final outcome; no progress and no status of a step. Passes
// everything when not quiet.
class QuietView final : public LoaderView {
 public:
  QuietView(LoaderView& inner, bool quiet) : inner_(inner), quiet_(quiet) {}

  void SetStatusText(const std::string& text) override {
    shown_ = !quiet_ || text == WrittenText || ExitStatusForFailure(text).has_value();
    if (shown_) inner_.SetStatusText(text);
  }
  // A reason goes with the text before it.
  void SetStatusReason(const std::string& reason) override {
    if (shown_) inner_.SetStatusReason(reason);
  }
  void SetGaugeMax(std::uint32_t maximum) override {
    if (!quiet_) inner_.SetGaugeMax(maximum);
  }
  void SetGaugeProgress(std::uint32_t position) override {
    if (!quiet_) inner_.SetGaugeProgress(position);
  }
  void SetGaugeColor(GaugeColor color) override { inner_.SetGaugeColor(color); }
  void SetWriteEnabled(bool enabled) override { inner_.SetWriteEnabled(enabled); }
  void SetCloseEnabled(bool enabled) override { inner_.SetCloseEnabled(enabled); }
  void CloseWindow() override { inner_.CloseWindow(); }

 private:
  LoaderView& inner_;
  bool quiet_;
  bool shown_ = true;
};

}  // namespace zelvor::cli
