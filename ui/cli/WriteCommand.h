#pragma once

#include <memory>
#include <optional>

#include "job/WriteJob.h"
#include "job/WriteVerdict.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"
#include "ui/cli/WriteSession.h"

namespace zelvor::cli {

class JsonLineSink;

// Before a write touches any board: the file's warnings on standard error
// (objects on jsonLines with --json), and --strict's verdict. Gives the exit
// status when the file is refused (with --json after a result object), and
// otherwise the file as it was read, once, for every write to send.
struct JudgedFile {
  std::optional<ExitStatus> refused;
  std::shared_ptr<const HexFileRead> file;
  // Why the write will fail on the file, said under the engine's status.
  std::optional<FileReason> fileReason;
};
JudgedFile JudgeFile(const WriteSettings& settings, JsonLineSink& jsonLines);

// One write of settings.file as `zelvor write` makes it: status texts,
// progress and advice on standard error, or JSON events on standard output.
WriteResult WriteOnce(const WriteSettings& settings, WriteSession& session,
                      const JudgedFile& judged);

// write with several --port, or --all.
int WriteManyBoards(const WriteOptions& options, WriteSession& session, const JudgedFile& judged,
                    JsonLineSink& jsonLines);

}  // namespace zelvor::cli
