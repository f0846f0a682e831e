/*
 * Arms a one-shot timer when the handshake starts with a limit set, and disarms it on every other
 * phase change.
 */
#include "job/HandshakeDeadline.h"

namespace zelvor {

HandshakeDeadline::HandshakeDeadline(MessagePump& pump,
                                     std::optional<std::chrono::milliseconds> limit,
                                     std::function<void()> pressClose)
    : limit_(limit), pressClose_(std::move(pressClose)), timer_(pump, [this] { Expire(); }) {}

void HandshakeDeadline::PhaseChanged(WritePhase phase) {
  timer_.SetEnabled(false);
  if (limit_ && phase == WritePhase::Handshake) {
    expired_ = false;
    timer_.SetInterval(*limit_);
    timer_.SetEnabled(true);
  }
}

void HandshakeDeadline::Expire() {
  timer_.SetEnabled(false);
  // Set before Close is pressed, so the flag already stands when the cancelled outcome is read.
  expired_ = true;
  if (pressClose_) pressClose_();
}

}  // namespace zelvor
