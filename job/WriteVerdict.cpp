#include "job/WriteVerdict.h"

#include "download/HexReader.h"
#include "platform/EventQueue.h"

namespace zelvor {

namespace {

// The console's interrupt (Ctrl+C, SIGTERM, a hang-up) ends a wait for a
// FIFO's writer or a pipe's bytes as it ends the write itself.
HexFileRead ReadFileOnce(const std::filesystem::path& path) {
  bool interrupted = false;
  const auto console = platform::CreateEventQueue([&interrupted] { interrupted = true; });
  HexFileRead read = ReadHexFile(path, [&] {
    console->DispatchPending();
    return interrupted;
  });
  // An interrupt that came while no wait was broken off is the user's all
  // the same; it goes with this queue otherwise.
  console->DispatchPending();
  if (interrupted) {
    read.outcome = HexFileRead::Outcome::Cancelled;
    read.text = HexText();
  }
  return read;
}

FileReason WhyUnwritable(const HexInspection& inspection) {
  if (!inspection.readable) {
    return {WriteCause::FileUnreadable, inspection.readFailure, HexCheckText(HexCheck::Unreadable)};
  }
  if (inspection.check.verdict == HexCheck::EmptyFile) {
    return {WriteCause::FileMalformed, HexCheckReason(inspection.check.verdict),
            HexCheckText(inspection.check.verdict)};
  }
  return {WriteCause::FileMalformed, "at line " + std::to_string(inspection.check.line),
          HexCheckText(inspection.check.verdict)};
}

}  // namespace

bool ExpectedDrop(const DroppedRange& range) {
  return range.reason == DropReason::ConfigSkipped ||
         (range.reason == DropReason::OutsideCode && DeviceWordRange(range.first) != 0);
}

bool SentAsWritten(const HexInspection& inspection) {
  for (const DroppedRange& range : inspection.dropped) {
    if (!ExpectedDrop(range)) return false;
  }
  return inspection.hiddenRecords == 0 && inspection.lineNotes.empty() && !inspection.afterEnd;
}

WriteResult WriteVerdict::RefusedResult() const {
  WriteResult refusal;
  if (fileReason) {
    refusal.cause = fileReason->cause;
    refusal.text = fileReason->status;
    refusal.reason = fileReason->text;
  }
  return refusal;
}

WriteVerdict JudgeBeforeWrite(const std::filesystem::path& file, bool strict) {
  WriteVerdict verdict;
  verdict.file = std::make_shared<const HexFileRead>(ReadFileOnce(file));
  // The write reports a cancelled read as its own cancel.
  if (verdict.file->outcome == HexFileRead::Outcome::Cancelled) return verdict;
  const HexInspection& inspection = verdict.inspection.emplace(InspectHexRead(*verdict.file));
  if (!inspection.Writable()) {
    // Without --strict the write itself fails on the file, with the reason
    // given here under its status.
    verdict.fileReason = WhyUnwritable(inspection);
    if (strict) verdict.refused = WriteVerdict::Refusal::Unwritable;
  } else if (strict && !SentAsWritten(inspection)) {
    verdict.refused = WriteVerdict::Refusal::NotSentAsWritten;
  }
  if (verdict.refused != WriteVerdict::Refusal::None) verdict.file.reset();
  return verdict;
}

}  // namespace zelvor
