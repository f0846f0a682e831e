#pragma once

#include <string>

#include "download/LoaderView.h"
#include "download/WriteOutcome.h"

namespace zelvor::cli {

// For --quiet: passes on to another view only the outcome's text (a failure,
// with its reason, or the success), which the engine announces to it as an
// observer; no progress and no status of a step. Passes everything when not
// quiet.
class QuietView final : public ForwardingLoaderView, public WriteObserver {
 public:
  QuietView(LoaderView& inner, bool quiet) : ForwardingLoaderView(inner), quiet_(quiet) {}

  void OutcomeShowing(WriteCause) override { outcomeNext_ = true; }

  void SetStatusText(const std::string& text) override {
    shown_ = !quiet_ || outcomeNext_;
    outcomeNext_ = false;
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
  bool outcomeNext_ = false;
};

}  // namespace zelvor::cli
