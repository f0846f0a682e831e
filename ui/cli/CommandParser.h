#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ui/cli/CommandTable.h"
#include "ui/cli/Options.h"

namespace zelvor::cli {

struct UsageError {
  // What is wrong, in one line.
  std::string message;
  // The command whose help tells more; empty for the tool's own.
  std::string command;
};

// The command and its options, or why the arguments (program name excluded)
// are no command line of the tool. An option's value is the next argument or
// follows '='; "--" ends the options.
std::variant<CommandOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args);

}  // namespace zelvor::cli
