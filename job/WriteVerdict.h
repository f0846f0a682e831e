#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "download/HexInspect.h"
#include "download/HexText.h"
#include "download/WriteOutcome.h"
#include "job/WriteJob.h"

namespace zelvor {

// Every real build carries configuration words at 0x300000 and often ID
// words at 0x200000 (taken as code there) or the device ID, and the board
// keeps its own: such a range is no surprise. Nothing else above the code is
// a part's memory.
bool ExpectedDrop(const DroppedRange& range);

// Whether a write sends the file as it says, but for what is no surprise:
// no other range dropped, no record hidden behind a CR-only line end, no
// line read otherwise than it says, nothing after the end record.
bool SentAsWritten(const HexInspection& inspection);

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
  enum class Refusal {
    None,
    // --strict, and the write would refuse the file itself.
    Unwritable,
    // --strict, and the write would not send the file as written.
    NotSentAsWritten,
  };
  Refusal refused = Refusal::None;
  // The file as it was read, once, for the write to send: what was judged
  // is what the board gets. Also when the read failed or was cancelled, for
  // the write to report it as its own; none when the file is refused.
  std::shared_ptr<const HexFileRead> file;
  // When the write will not get past the file: why.
  std::optional<FileReason> fileReason;
  // What the judgement saw, for the caller to tell; none when the read was
  // cancelled.
  std::optional<HexInspection> inspection;

  // The outcome a refused file stands for, as a write that fails on it
  // would give it.
  WriteResult RefusedResult() const;
};

// The --strict gate, for every write of file before it touches any port:
// reads the file (a console interrupt while it waits cancels the read) and
// inspects it. With strict, a file the write would refuse, or one it would
// not send as written, is refused here; a configuration word the board keeps
// is no reason to refuse.
WriteVerdict JudgeBeforeWrite(const std::filesystem::path& file, bool strict);

}  // namespace zelvor
