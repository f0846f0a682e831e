#pragma once

#include <string>
#include <vector>

#include "download/HexInspect.h"
#include "job/WriteVerdict.h"

namespace zelvor::cli {

// One line for each thing a write would not send as the file says it that a
// person would not expect: each dropped range and each line taken although it
// is not well-formed, but for the configuration and ID words.
std::vector<std::string> InspectionWarnings(const HexInspection& inspection);

// The configuration and ID words that every real build carries and the
// bootloader never writes, as one line naming their whole range; none when
// the file has none. Said once, as a note: they are no surprise.
std::vector<std::string> InspectionNotes(const HexInspection& inspection);

// Why the --strict gate refused the file named file, as the line after
// "refused by --strict: " says it.
std::string StrictRefusalText(const WriteVerdict& verdict, const std::string& file);

}  // namespace zelvor::cli
