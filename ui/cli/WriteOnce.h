#pragma once

#include <string>

#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::sim {
class BoardHost;
}

namespace zelvor::cli {

class TraceLog;

// One write of options.file, as `zelvor write` makes it, through options.ports
// or the board the search finds. With board, the write goes into that
// simulated board instead, which outlives it (the caller prints what it holds).
// With trace, every byte goes into it (--trace). failureText, when given,
// receives the status text the write failed with.
ExitStatus WriteOnce(const Options& options, sim::BoardHost* board, TraceLog* trace,
                     std::string* failureText = nullptr);

}  // namespace zelvor::cli
