#include "platform/ShellCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zelvor::platform {

namespace {

class PosixShellCommand final : public ShellCommand {
 public:
  explicit PosixShellCommand(pid_t pid) : pid_(pid) {}
  explicit PosixShellCommand(ShellCommandEnd end) : end_(std::move(end)) {}
  ~PosixShellCommand() override { Stop(); }

  std::optional<ShellCommandEnd> Poll() override {
    if (end_ || pid_ <= 0) return end_;
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;
    if (got < 0) {
      end_ = ShellCommandEnd{ShellCommandEnd::Kind::NotStarted, 0, std::strerror(errno)};
    } else if (WIFSIGNALED(status)) {
      end_ = ShellCommandEnd{ShellCommandEnd::Kind::Signalled, WTERMSIG(status), {}};
    } else {
      end_ = ShellCommandEnd{ShellCommandEnd::Kind::Exited, WEXITSTATUS(status), {}};
    }
    // The shell has ended; what it left running in its group goes with it,
    // or a relay script's background job would outlive the write.
    ::kill(-pid_, SIGKILL);
    pid_ = 0;
    return end_;
  }

  void Stop() override {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    end_ = ShellCommandEnd{ShellCommandEnd::Kind::Signalled, SIGKILL, {}};
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  std::optional<ShellCommandEnd> end_;
};

}  // namespace

std::unique_ptr<ShellCommand> StartShellCommand(const std::string& command,
                                                const EnvironmentAdditions& additions) {
  // Built here rather than with setenv in the child: several boards start
  // their commands from threads of their own, and after fork only
  // async-signal-safe calls are allowed.
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : additions) {
      if (text.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string line = command;
  char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  // A group of its own: Stop reaches every process the command starts, and
  // the terminal's Ctrl+C reaches the tool alone, which then stops it.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    return std::make_unique<PosixShellCommand>(
        ShellCommandEnd{ShellCommandEnd::Kind::NotStarted, 0, std::strerror(error)});
  }
  return std::make_unique<PosixShellCommand>(pid);
}

}  // namespace zelvor::platform
