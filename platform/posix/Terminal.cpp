#include "platform/Terminal.h"

#include <unistd.h>

namespace zelvor::platform {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace zelvor::platform
