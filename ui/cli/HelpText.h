#pragma once

#include <string>
#include <string_view>

#include "ui/cli/CommandParser.h"

namespace zelvor::cli {

// The help of a command (by name), or with an empty name the tool's: its
// commands, one line each.
std::string UsageText(std::string_view command = {});

// The line under a usage error that says where to look.
std::string UsageHint(const UsageError& error);

}  // namespace zelvor::cli
