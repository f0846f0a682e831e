#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/HexInspect.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::cli {

// One line for each thing a write would not send as the file says it: each
// dropped range and each line taken although it is not well-formed.
std::vector<std::string> InspectionWarnings(const HexInspection& inspection);

// What a write may do with its file, judged before it touches any port.
struct WriteVerdict {
  // The exit status to end with when the file is refused.
  std::optional<ExitStatus> refused;
  // With --strict: the bytes that were judged, which the write must find.
  std::optional<FileFingerprint> judged;
};

// For a command that writes settings.file, before it touches any port: gives
// each warning to warn. With --strict, a file with warnings, or one the write
// would refuse, is refused here.
WriteVerdict JudgeBeforeWrite(const WriteSettings& settings,
                              const std::function<void(const std::string&)>& warn);

}  // namespace zelvor::cli
