#pragma once

#include <functional>
#include <optional>
#include <string>

#include "download/MessagePump.h"
#include "download/WriteOutcome.h"

namespace zelvor {

// Resets the board with a command of the user's (a relay, a power switch, a
// lab's own tool) where a person would press Reset. Once the engine has
// pulsed DTR and shown "Press Reset on the Zelvor Board", this runs the
// command through the shell, with the board's port in ZELVOR_PORT, and lets
// the handshake start only when it has ended. The pump runs while it waits,
// so a Close (Ctrl+C, the handshake's limit) stops the command and the write
// at once. A command that fails presses Close before any frame is sent.
class ResetCommand final : public WriteObserver {
 public:
  ResetCommand(MessagePump& pump, std::string command, std::function<std::string()> port,
               std::function<bool()> closePressed, std::function<void()> pressClose);

  // Why the command failed, said in a sentence that names it; empty when it
  // did not fail (or was stopped by a Close).
  const std::optional<std::string>& Failure() const { return failure_; }

  void PhaseChanged(WritePhase phase) override;

 private:
  MessagePump& pump_;
  std::string command_;
  std::function<std::string()> port_;
  std::function<bool()> closePressed_;
  std::function<void()> pressClose_;
  std::optional<std::string> failure_;
};

}  // namespace zelvor
