#include <cstdio>

#include "ui/cli/Commands.h"

namespace zelvor::cli {

int Watch(const Options&) {
  std::fputs("zelvor: watch is not built yet\n", stderr);
  return ExitCode(ExitStatus::Failed);
}

}  // namespace zelvor::cli
