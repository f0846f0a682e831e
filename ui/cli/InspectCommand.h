#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/HexInspect.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::cli {

// One line for each thing a write would not send as the file says it: each
// dropped range and each line taken although it is not well-formed.
std::vector<std::string> InspectionWarnings(const HexInspection& inspection);

// For a command that writes options.file, before it touches any port: gives
// each warning to warn. With options.strict
// a file with warnings, or one the write would refuse, is refused here.
// Gives the exit status to end with, or nothing when the write goes on.
std::optional<ExitStatus> WarnBeforeWrite(const Options& options,
                                          const std::function<void(const std::string&)>& warn);

}  // namespace zelvor::cli
