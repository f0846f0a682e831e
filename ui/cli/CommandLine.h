#pragma once

#include <string>
#include <vector>

namespace zelvor::cli {

// Runs the command-line tool with its arguments (program name excluded, UTF-8)
// and gives the exit status: 0 when the command did what it was asked.
int Run(const std::vector<std::string>& args);

// Reads the arguments as Run does, but prints and runs nothing; true when they
// name something to run (or ask for the help).
bool ArgumentsAccepted(const std::vector<std::string>& args);

}  // namespace zelvor::cli
