/*
 * Prints the udev rule to standard output and flushes it, so that a failed write ends the command
 * with a failure status.
 */
#include <cstdio>

#include "ui/cli/Commands.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/UdevRuleText.h"

namespace zelvor::cli {

int RunCommand(const UdevRuleOptions&) {
  if (std::fputs(UdevRuleText, stdout) == EOF || std::fflush(stdout) != 0) {
    std::fputs("zelvor: cannot write the rule to standard output\n", stderr);
    return ExitCode(ExitStatus::Failed);
  }
  return ExitCode(ExitStatus::Written);
}

}  // namespace zelvor::cli
