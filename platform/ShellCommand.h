#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvor::platform {

// How a command run through the shell ended.
struct ShellCommandEnd {
  enum class Kind {
    // It ran and gave an exit status (code).
    Exited,
    // A signal ended it (code is the signal's number).
    Signalled,
    // The shell itself could not be started (reason says why).
    NotStarted,
  };
  Kind kind = Kind::Exited;
  int code = 0;
  std::string reason;
};

// A command line handed to the system's shell (sh -c on POSIX, cmd /c on
// Windows), so that whatever a person would type at a prompt works as typed.
// It is given its own process group (a job object on Windows) so that
// stopping it stops whatever it started too; its standard output goes to
// standard error, which keeps a program's own standard output (JSON) clean,
// and its standard input is empty.
class ShellCommand {
 public:
  virtual ~ShellCommand() = default;
  // Without blocking: empty while the command still runs.
  virtual std::optional<ShellCommandEnd> Poll() = 0;
  // Ends the command and everything it started; the destructor does it too
  // for a command still running.
  virtual void Stop() = 0;
};

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// Starts command with the process's environment plus (or overridden by)
// additions. Never null: a shell that could not be started shows as a
// command that has ended NotStarted.
std::unique_ptr<ShellCommand> StartShellCommand(const std::string& command,
                                                const EnvironmentAdditions& additions);

}  // namespace zelvor::platform
