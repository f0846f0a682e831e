#include "ui/cli/Commands.h"

#include <cstdio>

#include "discovery/BoardPortFinder.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "platform/EventQueue.h"
#include "platform/Terminal.h"
#include "sim/BoardHost.h"
#include "ui/cli/OutcomeView.h"
#include "ui/cli/TerminalLoaderView.h"
#include "ui/cli/WriteOnce.h"

namespace zelvor::cli {

ExitStatus WriteOnce(const Options& options, sim::BoardHost* board, std::string* failureText) {
  SerialPortFactory createPort = platform::CreateSerialPort;
  std::optional<std::string> portName;
  if (!options.ports.empty()) portName = options.ports.front();
  if (board != nullptr) {
    portName = board->PortName();
    createPort = [board] { return board->CreatePort(); };
  }

  ExitStatus outcome = ExitStatus::Failed;
  std::vector<std::string> portlessBoards;
  {
    TfrmBootloader* frm = nullptr;
    // Ctrl+C is the Close button.
    const auto console = platform::CreateEventQueue([&frm] {
      if (frm != nullptr) frm->btnCloseClick();
    });
    TerminalLoaderView terminal(stderr, platform::StandardErrorIsTerminal());
    OutcomeView view(terminal);
    TerminalEventQueue queue(*console, terminal);
    MessagePump pump(queue);
    pump.SetLookInterval(PumpLookInterval);
    TfrmBootloader frmBootloader(view, pump, createPort);
    frm = &frmBootloader;
    const auto file = PathFromUtf8(*options.file);
    if (portName) {
      frmBootloader.btnWriteClick(file, *portName);
    } else {
      const auto finder = CreateBoardPortFinder([&pump] { pump.ProcessMessages(); });
      frmBootloader.btnWriteClick(file, [&](std::string& pBoardPortName) {
        const bool found = finder->FindBoardPort();
        pBoardPortName = finder->BoardPortName;
        if (found) {
          std::fprintf(stderr, "Zelvor board on %s\n", pBoardPortName.c_str());
        } else {
          portlessBoards = finder->PortlessBoards();
        }
        return found;
      });
    }
    outcome = view.Outcome(frmBootloader.mblnDownloadSuccessful);
    if (failureText != nullptr) *failureText = view.FailureText();
    frm = nullptr;
  }
  // Under "Cannot find the Zelvor Board", as the reason for it.
  for (const std::string& note : portlessBoards) std::fprintf(stderr, "  %s\n", note.c_str());
  return outcome;
}

int Write(const Options& options) {
  std::unique_ptr<sim::BoardHost> board;
  if (!options.ports.empty() && options.ports.front() == SimPortName) {
    board = sim::StartBoardHost(options.faults, options.pacing);
  }
  const ExitStatus outcome = WriteOnce(options, board.get());
  if (board) std::fputs(sim::DescribeBoard(board->Snapshot()).c_str(), stdout);
  return ExitCode(outcome);
}

}  // namespace zelvor::cli
