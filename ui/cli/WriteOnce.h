#pragma once

#include <optional>
#include <string>

#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::sim {
class BoardHost;
}

namespace zelvor::cli {

class JsonLineSink;
class TraceLog;

// One write of options.file, as `zelvor write` makes it, through options.ports
// or the board the search finds. With board, the write goes into that
// simulated board instead, which outlives it (the caller prints what it holds).
// With trace, every byte goes into it (--trace). failureText, when given,
// receives the status text the write failed with.
ExitStatus WriteOnce(const Options& options, sim::BoardHost* board, TraceLog* trace,
                     std::string* failureText = nullptr);

// Before a write of options.file touches a board: its warnings, on standard
// error or as JSON objects on jsonLines with --json. Gives the exit status
// when --strict refuses the file (with --json after a result object).
std::optional<ExitStatus> WarnOrRefuse(const Options& options, JsonLineSink& jsonLines);

}  // namespace zelvor::cli
