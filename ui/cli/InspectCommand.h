#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/HexInspect.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::cli {

// One line for each thing a write would not send as the file says it that a
// person would not expect: each dropped range and each line taken although it
// is not well-formed, but for the configuration and ID words.
std::vector<std::string> InspectionWarnings(const HexInspection& inspection);

// The configuration and ID words that every real build carries and the
// bootloader never writes, as one line naming their whole range; none when
// the file has none. Said once, as a note: they are no surprise.
std::vector<std::string> InspectionNotes(const HexInspection& inspection);

// Why the write will fail on its file, as the engine cannot say it: the
// system's reason a file cannot be read, or the line that is not well-formed.
struct FileReason {
  WriteCause cause;
  std::string text;
  // The status text the write fails with.
  std::string status;
};

// What a write may do with its file, judged before it touches any port.
struct WriteVerdict {
  // The exit status to end with when the file is refused.
  std::optional<ExitStatus> refused;
  // The file as it was read, once, for the write to send: what was judged
  // is what the board gets. Also when the read failed or was cancelled, for
  // the write to report it as its own.
  std::shared_ptr<const HexFileRead> file;
  // When the write will not get past the file: why.
  std::optional<FileReason> fileReason;
};

// For a command that writes settings.file, before it touches any port: reads
// the file (a console interrupt while it waits cancels the read), gives
// each note to note and each warning to warn. With --strict, a file with
// warnings, or one the write would refuse, is refused here; a note is no
// reason to refuse.
WriteVerdict JudgeBeforeWrite(const WriteSettings& settings,
                              const std::function<void(const std::string&)>& warn,
                              const std::function<void(const std::string&)>& note);

}  // namespace zelvor::cli
