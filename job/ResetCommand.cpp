#include "job/ResetCommand.h"

#include "download/StatusTexts.h"
#include "platform/ShellCommand.h"

namespace zelvor {

namespace {

// Often enough that a relay's click is not waited on noticeably, seldom
// enough that the wait costs nothing; a Close ends the wait at once anyway.
constexpr std::chrono::milliseconds CommandPollInterval{5};

}  // namespace

ResetCommand::ResetCommand(MessagePump& pump, std::string command,
                           std::function<std::string()> port, std::function<bool()> closePressed,
                           std::function<void()> pressClose)
    : pump_(pump),
      command_(std::move(command)),
      port_(std::move(port)),
      closePressed_(std::move(closePressed)),
      pressClose_(std::move(pressClose)) {}

void ResetCommand::PhaseChanged(WritePhase phase) {
  if (phase != WritePhase::Handshake) return;
  failure_.reset();
  if (closePressed_()) return;
  const auto child = platform::StartShellCommand(command_, {{"ZELVOR_PORT", port_()}});
  std::optional<platform::ShellCommandEnd> end;
  while (!(end = child->Poll())) {
    pump_.ProcessMessages();
    if (closePressed_()) {
      child->Stop();
      return;
    }
    pump_.WaitForMessage(CommandPollInterval);
  }
  std::string how;
  switch (end->kind) {
    case platform::ShellCommandEnd::Kind::Exited:
      if (end->code == 0) return;
      how = "exit status " + std::to_string(end->code);
      // What sh and cmd answer for a command they cannot find or run.
      if (end->code == 127 || end->code == 9009) how += " (command not found)";
      if (end->code == 126) how += " (not executable)";
      break;
    case platform::ShellCommandEnd::Kind::Signalled:
      how = "ended by signal " + std::to_string(end->code);
      break;
    case platform::ShellCommandEnd::Kind::NotStarted:
      how = "the shell could not be started: " + end->reason;
      break;
  }
  failure_ = status_text::ResetCommandFailed(command_, how);
  pressClose_();
}

}  // namespace zelvor
