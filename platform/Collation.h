#pragma once

#include <string_view>

namespace zelvor::platform {

// Orders two UTF-8 names the way the user's lists are sorted, ignoring case:
// negative, zero or positive as a comes before, with or after b.
//
// Windows compares under the user's default locale, which also gives
// punctuation and digits a place of its own. Elsewhere the bytes are compared
// with ASCII letters folded to lower case: for the port names discovery sorts
// (COM3, COM10, /dev/ttyUSB0) the two agree, and a locale-dependent order on
// Linux would make the chosen port depend on LANG without any name needing it.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace zelvor::platform
