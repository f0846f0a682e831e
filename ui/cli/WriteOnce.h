#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sim/BoardHost.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"
#include "ui/cli/TracingSerialPort.h"

namespace zelvor::cli {

class JsonLineSink;

// What every write of a command shares: the trace (--trace) and, with
// --port sim, the one simulated board all of them write into.
struct WriteSetup {
  std::unique_ptr<TraceLog> trace;
  std::unique_ptr<sim::BoardHost> board;

  // Nothing, the reason on standard error, when the trace cannot be created:
  // then no board is started either.
  static std::optional<WriteSetup> Prepare(const Options& options);
  // What the simulated board holds, if there is one; on standard error with
  // --json, whose standard output is the tools'.
  void DescribeBoard(const Options& options) const;
};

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
