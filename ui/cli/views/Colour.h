#pragma once

namespace zelvor::cli {

// Whether the NO_COLOR variable, with this value (null when unset), lets the
// tool colour its output: only when it is unset or empty (no-color.org).
bool ColourAllowed(const char* noColorValue);

// Whether output to a stream that is (or is not) a terminal is coloured, as
// the environment says.
bool ColoursWanted(bool terminal);

}  // namespace zelvor::cli
