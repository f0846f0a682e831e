/*
 * Decides on colour from the stream first, then NO_COLOR; without a terminal the variable is not
 * read at all.
 */
#include "ui/cli/views/Colour.h"

#include <cstdlib>

namespace zelvor::cli {

namespace {
constexpr char NoColorVariable[] = "NO_COLOR";
}  // namespace

bool ColourAllowed(const char* noColorValue) {
  return noColorValue == nullptr || *noColorValue == '\0';
}

bool ColoursWanted(bool terminal) {
  return terminal && ColourAllowed(std::getenv(NoColorVariable));
}

}  // namespace zelvor::cli
