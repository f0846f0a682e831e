#include "ui/cli/Commands.h"
#include "ui/cli/ExitStatus.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/EventQueue.h"
#include "sim/BoardHost.h"
#include "sim/BoardReport.h"

namespace zelvor::cli {

int RunCommand(const SimOptions& options) {
  auto board = sim::StartBoardHost(options.sim.faults, options.sim.pacing);
  if (!board->ExposesDevice()) {
    std::fprintf(stderr,
                 "zelvor: this system has no pseudo-terminals; use 'zelvor write FILE --port "
                 "sim' instead\n");
    return ExitCode(ExitStatus::Failed);
  }
  std::error_code ignored;
  if (options.link) {
    const auto link = PathFromUtf8(*options.link);
    // Only ever replace a link, never a file someone else put there.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ignored))) {
      std::filesystem::remove(link, ignored);
    }
    // Creating the link fails when the name is still taken, so an ordinary file at that path ends
    // the command here.
    std::error_code linkError;
    std::filesystem::create_symlink(board->PortName(), link, linkError);
    if (linkError) {
      std::fprintf(stderr, "zelvor: cannot link %s: %s\n", options.link->c_str(),
                   linkError.message().c_str());
      return ExitCode(ExitStatus::Failed);
    }
  }
  std::printf("%s\n", board->PortName().c_str());
  // Standard output is buffered when it is a pipe; without the flush a reader could wait for the
  // name as long as the loop runs.
  std::fflush(stdout);

  bool stop = false;
  const auto queue = platform::CreateEventQueue([&stop] { stop = true; });
  while (!stop) {
    queue->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds{1});
    queue->DispatchPending();
  }

  const sim::SimBoard snapshot = board->Snapshot();
  board.reset();
  if (options.link) std::filesystem::remove(PathFromUtf8(*options.link), ignored);
  std::fputs(sim::DescribeBoard(snapshot).c_str(), stderr);
  if (options.dump) {
    std::ofstream dump(PathFromUtf8(*options.dump), std::ios::binary | std::ios::trunc);
    dump << sim::ProgrammedImageAsIntelHex(snapshot);
    // The flush forces buffered text out, so this one test covers a failed open and a failed write
    // alike.
    if (!dump.flush()) {
      std::fprintf(stderr, "zelvor: cannot write %s\n", options.dump->c_str());
      return ExitCode(ExitStatus::Failed);
    }
  }
  return ExitCode(ExitStatus::Written);
}

}  // namespace zelvor::cli
