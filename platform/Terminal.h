#pragma once

namespace zelvor::platform {

// Whether standard error is an interactive terminal that can redraw a line.
bool StandardErrorIsTerminal();

// How many characters a line of the terminal that shows standard error
// holds; 0 when it is no terminal or does not tell.
int StandardErrorColumns();

// Output that nobody reads any more (a pipe whose reader left, a closed
// terminal) must not end the program in the middle of a write to a board: a
// failed write to standard output or error then fails quietly instead.
void KeepRunningWhenOutputCloses();

}  // namespace zelvor::platform
