#pragma once

#include "download/WriteOutcome.h"

namespace zelvor::cli {

// What the tool's exit status says, by cause. The numbers are part of the
// interface scripts rely on: never renumber them.
enum class ExitStatus : int {
  Written = 0,
  // Anything else that went wrong (a command other than a write).
  Failed = 1,
  Usage = 2,
  // The HEX file is missing, unreadable, malformed, or refused by --strict.
  FileProblem = 3,
  // The port cannot be opened or set up.
  PortProblem = 4,
  // No board found, no answer within --timeout, or an answer that is no handshake.
  NoBoard = 5,
  // The board refused a frame or stopped answering during the transfer.
  FrameRefused = 6,
  Cancelled = 7,
};

constexpr int ExitCode(ExitStatus status) { return static_cast<int>(status); }

// The exit status of a write that ended so.
ExitStatus ExitStatusFor(WriteCause cause);

// One word for each status, for summaries and JSON: "written", "file", ...
const char* ExitStatusName(ExitStatus status);

}  // namespace zelvor::cli
