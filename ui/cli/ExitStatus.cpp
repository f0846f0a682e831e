#include "ui/cli/ExitStatus.h"

#include <array>

namespace zelvor::cli {

namespace {

// The names are read by programs (the JSON "outcome"): never rename them.
constexpr std::array ExitStatusRows{
    ExitStatusRow{ExitStatus::Written, "written", "written (or the command did what it was asked)"},
    ExitStatusRow{ExitStatus::Failed, "failed", "another failure"},
    ExitStatusRow{ExitStatus::Usage, "usage", "usage error"},
    ExitStatusRow{ExitStatus::FileProblem, "file",
                  "file problem: missing, unreadable, malformed, or refused by --strict"},
    ExitStatusRow{ExitStatus::PortProblem, "port",
                  "port problem: the port cannot be opened or set up"},
    ExitStatusRow{ExitStatus::NoBoard, "no_board",
                  "board not found, no answer within --timeout, not a handshake answer, or a "
                  "failed --reset-command"},
    ExitStatusRow{ExitStatus::FrameRefused, "refused",
                  "a frame refused, or the board stopped answering during the transfer"},
    ExitStatusRow{ExitStatus::Cancelled, "cancelled", "cancelled (Ctrl+C)"},
};

// A status is its row's index: a row missing or out of order does not build
// (Cancelled is the last status there is).
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < ExitStatusRows.size(); ++i) {
    if (ExitCode(ExitStatusRows[i].status) != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "one row for each exit status, in the order of their numbers");
static_assert(ExitStatusRows.back().status == ExitStatus::Cancelled, "a row for every status");

}  // namespace

std::span<const ExitStatusRow> ExitStatusTable() { return ExitStatusRows; }

ExitStatus ExitStatusFor(WriteCause cause) {
  switch (cause) {
    case WriteCause::Written:
      return ExitStatus::Written;
    case WriteCause::FileUnreadable:
    case WriteCause::FileMalformed:
      return ExitStatus::FileProblem;
    case WriteCause::PortOpen:
    case WriteCause::PortSetup:
      return ExitStatus::PortProblem;
    case WriteCause::BoardNotFound:
    case WriteCause::BadHandshake:
    case WriteCause::HandshakeTimedOut:
    case WriteCause::ResetCommandFailed:
      return ExitStatus::NoBoard;
    case WriteCause::FrameRefused:
    case WriteCause::TransferFailed:
      return ExitStatus::FrameRefused;
    case WriteCause::Cancelled:
      return ExitStatus::Cancelled;
    case WriteCause::Failed:
      break;
  }
  return ExitStatus::Failed;
}

const char* ExitStatusName(ExitStatus status) {
  const auto code = static_cast<std::size_t>(ExitCode(status));
  // The names are literals, so each view ends in a terminating zero.
  return code < ExitStatusRows.size() ? ExitStatusRows[code].name.data() : "failed";
}

}  // namespace zelvor::cli
