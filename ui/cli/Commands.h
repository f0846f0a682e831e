#pragma once

#include <filesystem>
#include <string>

#include "ui/cli/Options.h"

namespace zelvor::cli {

// Each command of the tool, one for each kind of options; the result is the
// process's exit status. The command line runs the one its options name, so
// a command without one here does not build.
int RunCommand(const WriteOptions& options);
int RunCommand(const InspectOptions& options);
int RunCommand(const WatchOptions& options);
int RunCommand(const PortsOptions& options);
int RunCommand(const StatusOptions& options);
int RunCommand(const SimOptions& options);
int RunCommand(const UdevRuleOptions& options);
int RunCommand(const CompletionOptions& options);
int RunCommand(const VersionOptions& options);
int RunCommand(const HelpOptions& options);

inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace zelvor::cli
