#pragma once

#include <string>

#include "download/LoaderView.h"
#include "download/WriteOutcome.h"

namespace zelvor::cli {

// For --quiet: passes on to another view only what the user must act on
// (the handshake's status, which asks for Reset) and the outcome's text (a
// failure, with its reason, or the success), which the engine announces to it
// as an observer; no progress and no status of another step. Passes
// everything when not quiet.
class QuietView final : public ForwardingLoaderView, public WriteObserver {
 public:
  QuietView(LoaderView& inner, bool quiet) : ForwardingLoaderView(inner), quiet_(quiet) {}

  void OutcomeShowing(WriteCause) override { outcomeNext_ = true; }
  // The engine tells of the handshake after its status: the one held back is
  // the one that asks for the board's Reset.
  void PhaseChanged(WritePhase phase) override {
    if (phase != WritePhase::Handshake || !holding_) return;
    inner().SetStatusText(held_);
    holding_ = false;
    shown_ = true;
  }

  void SetStatusText(const std::string& text) override {
    shown_ = !quiet_ || outcomeNext_;
    outcomeNext_ = false;
    holding_ = !shown_;
    if (shown_) {
      inner().SetStatusText(text);
    } else {
      held_ = text;
    }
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
  // The last status not passed on, until the next. A flag beside a string
  // rather than an optional string: GCC 12 warns falsely about the latter.
  bool holding_ = false;
  std::string held_;
};

}  // namespace zelvor::cli
