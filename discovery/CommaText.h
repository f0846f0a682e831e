#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvor {

// Splits a device or candidate row back into its fields. Blanks and control
// characters around commas vanish; a field in double quotes keeps its blanks,
// reads two quotes as one and runs to the end when its closing quote is
// missing; an unquoted field ends at a comma or a blank; a comma that ends the
// text adds one empty field; a zero character ends the text.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace zelvor
