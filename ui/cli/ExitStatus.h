#pragma once

#include <span>
#include <string_view>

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

// Each status with its word for summaries and JSON and what it means, as the
// help, the manual page and the docs give it; a row for every status, in the
// order of their numbers.
struct ExitStatusRow {
  ExitStatus status;
  // "written", "file", ...
  std::string_view name;
  std::string_view meaning;
};
std::span<const ExitStatusRow> ExitStatusTable();
// How several boards come to one status.
inline constexpr std::string_view ManyBoardsExitNote =
    "With several boards: 0 when every board was written, else the status of the first board, "
    "in the order given, that was not.";

constexpr int ExitCode(ExitStatus status) { return static_cast<int>(status); }

// The exit status of a write that ended so.
ExitStatus ExitStatusFor(WriteCause cause);

// The status's word from the table.
const char* ExitStatusName(ExitStatus status);

}  // namespace zelvor::cli
