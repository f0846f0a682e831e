#include "ui/cli/HandshakeDeadline.h"

#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

HandshakeDeadline::HandshakeDeadline(LoaderView& inner, MessagePump& pump,
                                     std::optional<std::chrono::milliseconds> limit,
                                     std::function<void()> pressClose)
    : ForwardingLoaderView(inner),
      limit_(limit),
      pressClose_(std::move(pressClose)),
      timer_(pump, [this] { Expire(); }) {}

void HandshakeDeadline::SetStatusText(const std::string& text) {
  // Any other text means the handshake is over, one way or the other. The
  // cancellation the limit caused is the one text that keeps it expired.
  timer_.SetEnabled(false);
  if (ExitStatusForFailure(text) != ExitStatus::Cancelled) expired_ = false;
  if (limit_ && text == HandshakeText) {
    timer_.SetInterval(*limit_);
    timer_.SetEnabled(true);
  }
  ForwardingLoaderView::SetStatusText(text);
}

void HandshakeDeadline::Expire() {
  timer_.SetEnabled(false);
  expired_ = true;
  if (pressClose_) pressClose_();
}

}  // namespace zelvor::cli
