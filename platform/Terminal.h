#pragma once

namespace zelvor::platform {

// Whether standard error is an interactive terminal that can redraw a line.
bool StandardErrorIsTerminal();

// How many characters a line of the terminal that shows standard error
// holds; 0 when it is no terminal or does not tell.
int StandardErrorColumns();

}  // namespace zelvor::platform
