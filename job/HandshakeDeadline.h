#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "download/MessagePump.h"
#include "download/WriteOutcome.h"

namespace zelvor {

// A time limit on the handshake. The engine waits for the board's answer as
// long as it takes, as a user at the window expects; a script wants it
// bounded. Once the handshake starts, this presses Close when the limit
// passes before the handshake ends. Without a limit it does nothing.
class HandshakeDeadline final : public WriteObserver {
 public:
  HandshakeDeadline(MessagePump& pump, std::optional<std::chrono::milliseconds> limit,
                    std::function<void()> pressClose);

  // The limit passed during the last handshake and Close was pressed for it:
  // a "Download Cancelled" that follows means the board never answered.
  bool Expired() const { return expired_; }

  void PhaseChanged(WritePhase phase) override;
  void OutcomeShowing(WriteCause) override { timer_.SetEnabled(false); }

 private:
  void Expire();

  std::optional<std::chrono::milliseconds> limit_;
  std::function<void()> pressClose_;
  PumpTimer timer_;
  bool expired_ = false;
};

}  // namespace zelvor
