#include "ui/cli/CommandLine.h"

#include <cstdio>

#include "ui/cli/Commands.h"

#ifndef ZELVOR_VERSION
#error "the build gives the version"
#endif

namespace zelvor::cli {

bool ArgumentsAccepted(const std::vector<std::string>& args) {
  bool helpShown = false;
  return Parse(args, helpShown).has_value() || helpShown;
}

int Run(const std::vector<std::string>& args) {
  bool helpShown = false;
  const auto options = Parse(args, helpShown);
  if (!options) return ExitCode(helpShown ? ExitStatus::Written : ExitStatus::Usage);
  const std::string& command = options->command;
  if (command == "write") return Write(*options);
  if (command == "inspect") return Inspect(*options);
  if (command == "watch") return Watch(*options);
  if (command == "ports") return Ports(*options);
  if (command == "status") return Status(*options);
  if (command == "udev-rule") return PrintUdevRule(*options);
  if (command == "version") {
    std::printf("zelvor %s\n", ZELVOR_VERSION);
    return ExitCode(ExitStatus::Written);
  }
  return Simulate(*options);
}

}  // namespace zelvor::cli
