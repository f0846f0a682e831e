#pragma once

#include <optional>
#include <string>

#include "download/LoaderView.h"
#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

// Passes everything on to another view and keeps the first failure the
// download reported: the text the user saw and the cause behind it.
class OutcomeView final : public ForwardingLoaderView {
 public:
  explicit OutcomeView(LoaderView& inner) : ForwardingLoaderView(inner) {}

  void SetStatusText(const std::string& text) override {
    if (!failure_) {
      if (const auto status = ExitStatusForFailure(text)) {
        failure_ = *status;
        failureText_ = text;
      }
    }
    ForwardingLoaderView::SetStatusText(text);
  }
  void SetStatusReason(const std::string& reason) override {
    if (failure_ && failureReason_.empty()) failureReason_ = reason;
    ForwardingLoaderView::SetStatusReason(reason);
  }

  // The outcome of a write that has ended: Written only when the engine said
  // so and nothing failed on the way.
  ExitStatus Outcome(bool downloadSuccessful) const {
    if (failure_) return *failure_;
    return downloadSuccessful ? ExitStatus::Written : ExitStatus::Failed;
  }
  const std::string& FailureText() const { return failureText_; }
  const std::string& FailureReason() const { return failureReason_; }

 private:
  std::optional<ExitStatus> failure_;
  std::string failureText_;
  std::string failureReason_;
};

}  // namespace zelvor::cli
