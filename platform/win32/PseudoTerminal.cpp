#include "platform/PseudoTerminal.h"

namespace zelvor::platform {

// Windows' pseudo-consoles carry console text, not a serial line, so no other
// program can open one as a COM port.
std::unique_ptr<PseudoTerminal> OpenPseudoTerminal(std::string& error) {
  error = "this system has no pseudo-terminals";
  return nullptr;
}

bool InterruptProcess(long) { return false; }

}  // namespace zelvor::platform
