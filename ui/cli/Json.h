#pragma once

#include <string>
#include <string_view>

namespace zelvor::cli {

// A JSON string literal, quotes included. Text from outside (device names,
// registry values) may hold any bytes: control characters are escaped and
// bytes that are not UTF-8 become U+FFFD, so the output always parses.
std::string JsonString(std::string_view text);

}  // namespace zelvor::cli
