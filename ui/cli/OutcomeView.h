#pragma once

#include <optional>
#include <string>

#include "download/LoaderView.h"
#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

// Passes everything on to another view and keeps the first failure the
// download reported: the text the user saw and the cause behind it.
class OutcomeView final : public LoaderView {
 public:
  explicit OutcomeView(LoaderView& inner) : inner_(inner) {}

  void SetStatusText(const std::string& text) override {
    if (!failure_) {
      if (const auto status = ExitStatusForFailure(text)) {
        failure_ = *status;
        failureText_ = text;
      }
    }
    inner_.SetStatusText(text);
  }
  void SetStatusReason(const std::string& reason) override {
    if (failure_ && failureReason_.empty()) failureReason_ = reason;
    inner_.SetStatusReason(reason);
  }
  void SetGaugeMax(std::uint32_t maximum) override { inner_.SetGaugeMax(maximum); }
  void SetGaugeProgress(std::uint32_t position) override { inner_.SetGaugeProgress(position); }
  void SetGaugeColor(GaugeColor color) override { inner_.SetGaugeColor(color); }
  void SetWriteEnabled(bool enabled) override { inner_.SetWriteEnabled(enabled); }
  void SetCloseEnabled(bool enabled) override { inner_.SetCloseEnabled(enabled); }
  void CloseWindow() override { inner_.CloseWindow(); }

  // The outcome of a write that has ended: Written only when the engine said
  // so and nothing failed on the way.
  ExitStatus Outcome(bool downloadSuccessful) const {
    if (failure_) return *failure_;
    return downloadSuccessful ? ExitStatus::Written : ExitStatus::Failed;
  }
  const std::string& FailureText() const { return failureText_; }
  const std::string& FailureReason() const { return failureReason_; }

 private:
  LoaderView& inner_;
  std::optional<ExitStatus> failure_;
  std::string failureText_;
  std::string failureReason_;
};

}  // namespace zelvor::cli
