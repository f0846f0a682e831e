#pragma once

#include <string>

#include "status/StatusClient.h"

namespace zelvor::cli {

// What 'zelvor status' prints for an event, without the line end: a line of
// text, or a JSON object with json. Texts from the block are shown so that
// nothing in them acts on the terminal.
std::string StatusEventLine(const StatusEvent& event, bool json);

}  // namespace zelvor::cli
