#include "ui/cli/Commands.h"

#include <cstdio>

#include "discovery/BoardPortFinder.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "platform/EventQueue.h"
#include "platform/Terminal.h"
#include "sim/BoardHost.h"
#include "ui/cli/Advice.h"
#include "ui/cli/HandshakeDeadline.h"
#include "ui/cli/OutcomeView.h"
#include "ui/cli/QuietView.h"
#include "ui/cli/TerminalLoaderView.h"

namespace zelvor::cli {

int Write(const Options& options) {
  std::unique_ptr<sim::BoardHost> board;
  SerialPortFactory createPort = platform::CreateSerialPort;
  std::optional<std::string> portName;
  if (!options.ports.empty()) portName = options.ports.front();
  if (portName == SimPortName) {
    board = sim::StartBoardHost(options.faults, options.pacing);
    portName = board->PortName();
    createPort = [host = board.get()] { return host->CreatePort(); };
  }
  OpenFailureWatch openFailure;
  createPort = openFailure.Watch(std::move(createPort));

  ExitStatus outcome = ExitStatus::Failed;
  FailureFacts failure;
  std::vector<std::string> portlessBoards;
  {
    TfrmBootloader* frm = nullptr;
    // Ctrl+C is the Close button.
    const auto console = platform::CreateEventQueue([&frm] {
      if (frm != nullptr) frm->btnCloseClick();
    });
    TerminalLoaderView terminal(stderr, platform::StandardErrorIsTerminal());
    QuietView quiet(terminal, options.quiet);
    OutcomeView view(quiet);
    TerminalEventQueue queue(*console, terminal);
    MessagePump pump(queue);
    pump.SetLookInterval(PumpLookInterval);
    HandshakeDeadline deadline(view, pump, options.timeout, [&frm] {
      if (frm != nullptr) frm->btnCloseClick();
    });
    TfrmBootloader frmBootloader(deadline, pump, createPort);
    frm = &frmBootloader;
    const auto file = PathFromUtf8(*options.file);
    if (portName) {
      frmBootloader.btnWriteClick(file, *portName);
    } else {
      const auto finder = CreateBoardPortFinder([&pump] { pump.ProcessMessages(); });
      frmBootloader.btnWriteClick(file, [&](std::string& pBoardPortName) {
        const bool found = finder->FindBoardPort();
        pBoardPortName = finder->BoardPortName;
        if (found && !options.quiet) {
          std::fprintf(stderr, "Zelvor board on %s\n", pBoardPortName.c_str());
        } else if (!found) {
          portlessBoards = finder->PortlessBoards();
        }
        return found;
      });
    }
    outcome = view.Outcome(frmBootloader.mblnDownloadSuccessful);
    // The limit's Close cancelled a handshake the board never answered.
    if (deadline.Expired() && outcome == ExitStatus::Cancelled) {
      outcome = ExitStatus::NoBoard;
      failure.handshakeTimedOut = options.timeout;
    }
    failure.text = view.FailureText();
    failure.portName = frmBootloader.BoardPortName;
    failure.openFailure = openFailure.Failure();
    frm = nullptr;
  }
  // Under "Cannot find the Zelvor Board", as the reason for it.
  for (const std::string& note : portlessBoards) std::fprintf(stderr, "  %s\n", note.c_str());
  if (outcome != ExitStatus::Written) PrintAdvice(stderr, failure);
  if (board) std::fputs(sim::DescribeBoard(board->Snapshot()).c_str(), stdout);
  return ExitCode(outcome);
}

}  // namespace zelvor::cli
