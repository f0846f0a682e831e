/*
 * Answers two commands that do no work: each prints one line to standard error and returns the
 * Failed exit code.
 */
#include <cstdio>

#include "ui/cli/Commands.h"

namespace zelvor::cli {

int Inspect(const Options&) {
  std::fputs("zelvor: inspect is not built yet\n", stderr);
  return ExitCode(ExitStatus::Failed);
}
int PrintUdevRule(const Options&) {
  std::fputs("zelvor: udev-rule is not built yet\n", stderr);
  return ExitCode(ExitStatus::Failed);
}

}  // namespace zelvor::cli
