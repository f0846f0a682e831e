#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

std::optional<ExitStatus> ExitStatusForFailure(std::string_view text) {
  auto startsWith = [text](std::string_view prefix) { return text.starts_with(prefix); };
  if (text == "Cannot Read HEX File" || text == "Invalid HEX file length" ||
      text == "Invalid HEX file structure") {
    return ExitStatus::FileProblem;
  }
  if (startsWith("Problem Opening Port ") || startsWith("Problem Reading ") ||
      startsWith("Problem Writing ") || startsWith("Problem Setting ") ||
      startsWith("Problem Clearing ")) {
    return ExitStatus::PortProblem;
  }
  if (text == "Cannot find the Zelvor Board" || text == "Invalid Response from Zelvor Board") {
    return ExitStatus::NoBoard;
  }
  if (startsWith("Download failed at ") || text == "Download Failed") {
    return ExitStatus::FrameRefused;
  }
  if (text == "Download Cancelled") return ExitStatus::Cancelled;
  return std::nullopt;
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
