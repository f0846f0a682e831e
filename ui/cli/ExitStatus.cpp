#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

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
