#pragma once

#include <string>

namespace zelvor::cli {

// A bash completion script for the tool: the template's shell functions with
// the words of the command and option tables filled in.
std::string BashCompletion();

}  // namespace zelvor::cli
