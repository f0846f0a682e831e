#include "ui/cli/ExitStatus.h"

#include <array>

namespace zelvor::cli {

namespace {
constexpr std::array ExitStatusRows{
    ExitStatusRow{ExitStatus::Written, "written (or the command did what it was asked)"},
    ExitStatusRow{ExitStatus::Failed, "another failure"},
    ExitStatusRow{ExitStatus::Usage, "usage error"},
    ExitStatusRow{ExitStatus::FileProblem,
                  "file problem: missing, unreadable, malformed, or refused by --strict"},
    ExitStatusRow{ExitStatus::PortProblem, "port problem: the port cannot be opened or set up"},
    ExitStatusRow{ExitStatus::NoBoard,
                  "board not found, no answer within --timeout, not a handshake answer, or a "
                  "failed --reset-command"},
    ExitStatusRow{ExitStatus::FrameRefused,
                  "a frame refused, or the board stopped answering during the transfer"},
    ExitStatusRow{ExitStatus::Cancelled, "cancelled (Ctrl+C)"},
};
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
  switch (status) {
    case ExitStatus::Written:
      return "written";
    case ExitStatus::Failed:
      return "failed";
    case ExitStatus::Usage:
      return "usage";
    case ExitStatus::FileProblem:
      return "file";
    case ExitStatus::PortProblem:
      return "port";
    case ExitStatus::NoBoard:
      return "no_board";
    case ExitStatus::FrameRefused:
      return "refused";
    case ExitStatus::Cancelled:
      return "cancelled";
  }
  return "failed";
}

}  // namespace zelvor::cli
