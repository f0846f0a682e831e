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
class QuietView final : public ForwardingLoaderView {
 public:
  QuietView(LoaderView& inner, bool quiet) : ForwardingLoaderView(inner), quiet_(quiet) {}

  void SetStatusText(const std::string& text) override {
    shown_ = !quiet_ || text == WrittenText || ExitStatusForFailure(text).has_value();
    if (shown_) inner().SetStatusText(text);
  }
  // A reason goes with the text before it.
  void SetStatusReason(const std::string& reason) override {
    if (shown_) inner().SetStatusReason(reason);
  }
  void SetGaugeMax(std::uint32_t maximum) override {
    if (!quiet_) inner().SetGaugeMax(maximum);
  }
  void SetGaugeProgress(std::uint32_t position) override {
    if (!quiet_) inner().SetGaugeProgress(position);
  }

 private:
  bool quiet_;
  bool shown_ = true;
};

}  // namespace zelvor::cli
