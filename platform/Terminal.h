#pragma once

namespace zelvor::platform {

// Whether standard error is an interactive terminal that can redraw a line.
bool StandardErrorIsTerminal();

}  // namespace zelvor::platform
