#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/EventQueue.h"
#include "platform/FileWatch.h"
#include "sim/BoardHost.h"
#include "ui/cli/Commands.h"
#include "ui/cli/Json.h"
#include "ui/cli/JsonEvents.h"
#include "ui/cli/WatchSchedule.h"
#include "ui/cli/WriteCommand.h"

namespace zelvor::cli {

namespace {

using Clock = WatchSchedule::Clock;

constexpr std::chrono::milliseconds DefaultSettle{300};

// The console's wait knows nothing of the file: it is woken by Ctrl+C at
// once, and the watch looks at the file whenever a wait of at most this long
// ends. A change is then seen this much late at worst, which the settle time
// dwarfs, and the console's wait, which the engine's pauses rely on to the
// millisecond, stays as it is on both systems.
constexpr std::chrono::milliseconds LookInterval{50};

std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, format, local);
  return text;
}

// The watch's own lines: what it watches and the outcome of every write, on
// standard output, while each write's progress goes to standard error as
// `zelvor write` prints it.
class WatchReport {
 public:
  explicit WatchReport(const WriteSettings& settings)
      : file_(settings.file), json_(settings.json), quiet_(settings.quiet) {}

  void Watching() {
    if (json_) {
      Line(JsonEvent("watching").Add("file", file_).Compact());
    } else if (!quiet_) {
      Line("Watching " + file_ + " (Ctrl+C ends)");
    }
  }

  void Written(ExitStatus outcome, const std::string& failureText) {
    // Each write's own result object tells a program how it ended.
    if (json_) return;
    std::string text = "written";
    if (outcome != ExitStatus::Written) text = failureText.empty() ? "not written" : failureText;
    Line(LocalTime("%H:%M:%S") + " " + text);
  }

  void ChangedDuringWrite() {
    if (json_) {
      Line(JsonEvent("changed_during_write").Compact());
    } else {
      Line(file_ + " changed during the write: writing it again once it settles");
    }
  }

 private:
  static void Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    // Read by people and by programs as it happens.
    std::fflush(stdout);
  }

  std::string file_;
  bool json_;
  bool quiet_;
};

}  // namespace

int RunCommand(const WatchOptions& options) {
  const WriteSettings& settings = options.write;
  const auto file = PathFromUtf8(settings.file);
  std::string reason;
  const auto watch = platform::WatchFile(file, reason);
  if (!watch) {
    std::fprintf(stderr, "Cannot Watch the Folder of %s\n  %s\n", settings.file.c_str(),
                 reason.c_str());
    return ExitCode(ExitStatus::FileProblem);
  }
  // One trace and one simulated board for the whole watch: the trace holds
  // every write after the one before, and what the board holds at the end
  // tells what every write left.
  auto session = WriteSession::Open(settings);
  if (!session) return ExitCode(ExitStatus::Failed);

  WatchReport report(settings);
  JsonLineSink jsonLines(stdout);
  WatchSchedule schedule(options.settle.value_or(DefaultSettle));
  ExitStatus status = ExitStatus::Written;
  {
    bool interrupted = false;
    // While a write runs, its own queue takes Ctrl+C over and cancels it.
    const auto console = platform::CreateEventQueue([&interrupted] { interrupted = true; });
    report.Watching();
    while (!interrupted) {
      const auto now = Clock::now();
      if (watch->TakeChanges()) schedule.Changed(now);
      if (schedule.StartWriteIfDue(now)) {
        // --strict refuses this version of the file; the next may do.
        const JudgedFile judged = JudgeFile(settings, jsonLines);
        ExitStatus outcome = ExitStatus::FileProblem;
        std::string failureText = "refused by --strict";
        if (!judged.refused) {
          const WriteResult result = WriteOnce(settings, *session, judged);
          outcome = ExitStatusFor(result.cause);
          failureText = result.text;
        }
        report.Written(outcome, failureText);
        if (outcome == ExitStatus::Cancelled) {
          status = outcome;
          break;
        }
        if (watch->TakeChanges()) schedule.Changed(Clock::now());
        if (schedule.WriteEnded()) report.ChangedDuringWrite();
        continue;
      }
      auto deadline = now + LookInterval;
      if (const auto due = schedule.DueAt()) deadline = std::min(deadline, *due);
      console->WaitUntil(deadline);
      console->DispatchPending();
    }
  }
  session->DescribeBoard(settings);
  return ExitCode(status);
}

}  // namespace zelvor::cli
