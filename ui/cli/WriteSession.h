#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/WriteJob.h"
#include "sim/BoardHost.h"
#include "ui/cli/Options.h"
#include "ui/cli/TracingSerialPort.h"

namespace zelvor::cli {

// What every write of a command shares: the trace (--trace) and, with
// --port sim, the one simulated board all of them write into, which outlives
// them so that what it holds at the end tells what every write left.
class WriteSession {
 public:
  // Nothing, with the reason on standard error, when the trace cannot be
  // created: then no board is started either.
  static std::optional<WriteSession> Open(const WriteSettings& settings);

  // A write of settings.file on port, or, without one, on the simulated
  // board or the board the search finds; traced with --trace and bounded by
  // --timeout. tracePrefix leads every trace line of this write.
  WriteRequest Request(const WriteSettings& settings, std::optional<std::string> port,
                       const std::string& tracePrefix = {});

  // What the simulated board holds, if there is one and a write sent it a
  // byte; on standard error with --json, whose standard output is the tools'.
  void DescribeBoard(const WriteSettings& settings) const;

 private:
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<sim::BoardHost> board_;
  // Set once a write sends the simulated board a byte; shared with the
  // requests' ports, which may outlive a move of the session.
  std::shared_ptr<std::atomic<bool>> boardTouched_ = std::make_shared<std::atomic<bool>>(false);
  // Each board's part of the one trace, when several write at once.
  std::vector<std::unique_ptr<TraceLog>> boardTraces_;
};

}  // namespace zelvor::cli
