#include "ui/cli/Commands.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "discovery/BoardPortFinder.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "platform/EventQueue.h"
#include "platform/Terminal.h"
#include "sim/BoardHost.h"
#include "ui/cli/Advice.h"
#include "ui/cli/HandshakeDeadline.h"
#include "ui/cli/InspectCommand.h"
#include "ui/cli/Json.h"
#include "ui/cli/JsonEvents.h"
#include "ui/cli/ManyBoards.h"
#include "ui/cli/OutcomeView.h"
#include "ui/cli/QuietView.h"
#include "ui/cli/TerminalLoaderView.h"
#include "ui/cli/TracingSerialPort.h"
#include "ui/cli/WriteOnce.h"

namespace zelvor::cli {

namespace {

// The write's options given to each board of a write with several boards:
// a trace of its own inside the one log, a JSON view of its own on the one
// sink, --quiet and --timeout.
int WriteSeveralBoards(const Options& options, JsonLineSink& jsonLines) {
  std::unique_ptr<TraceLog> trace;
  if (options.trace && !(trace = OpenTraceLog(*options.trace))) {
    return ExitCode(ExitStatus::Failed);
  }
  // Filled from the boards' threads as they start.
  std::mutex mutex;
  std::map<std::string, JsonEventView*> jsonViews;
  std::vector<std::unique_ptr<TraceLog>> boardTraces;

  BoardWiring wiring;
  wiring.handshakeTimeout = options.timeout;
  wiring.view = [&](const std::string& port, LoaderView& shown) -> std::unique_ptr<LoaderView> {
    if (options.json) {
      auto view = std::make_unique<JsonEventView>(jsonLines, port);
      const std::lock_guard lock(mutex);
      jsonViews[port] = view.get();
      return view;
    }
    if (options.quiet) return std::make_unique<QuietView>(shown, true);
    return nullptr;
  };
  // Called after the board's view was made, on the same thread.
  wiring.portFactory = [&](const std::string& port) {
    SerialPortFactory createPort = platform::CreateSerialPort;
    const std::lock_guard lock(mutex);
    if (trace) {
      boardTraces.push_back(std::make_unique<TraceLog>(*trace, port + " "));
      createPort = TracedPorts(std::move(createPort), *boardTraces.back());
    }
    if (options.json) createPort = jsonViews.at(port)->CountingFrames(std::move(createPort));
    return createPort;
  };
  wiring.finished = [&](const BoardOutcome& outcome) {
    if (!options.json) return;
    JsonEventView* view = nullptr;
    {
      const std::lock_guard lock(mutex);
      view = jsonViews.at(outcome.port);
    }
    if (outcome.status == ExitStatus::NoBoard && !outcome.reason.empty()) {
      view->SetStatusReason(outcome.reason);
    }
    view->Result(outcome.status);
  };
  wiring.summary = [&](const std::vector<BoardOutcome>& outcomes, Duration overall) {
    if (!options.json) return;
    const ExitStatus status = ManyBoardsExitStatus(outcomes);
    std::string boards;
    for (const BoardOutcome& outcome : outcomes) {
      if (!boards.empty()) boards += ",";
      boards += "{\"port\":" + JsonString(outcome.port) +
                ",\"success\":" + (outcome.status == ExitStatus::Written ? "true" : "false") +
                ",\"exit_status\":" + std::to_string(ExitCode(outcome.status)) +
                ",\"text\":" + JsonString(outcome.text) + "}";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", std::chrono::duration<double>(overall).count());
    jsonLines.Emit(std::string("{\"type\":\"summary\",\"success\":") +
                   (status == ExitStatus::Written ? "true" : "false") + ",\"exit_status\":" +
                   std::to_string(ExitCode(status)) + ",\"outcome\":\"" + ExitStatusName(status) +
                   "\",\"seconds\":" + seconds + ",\"boards\":[" + boards + "]}");
  };
  return WriteManyBoards(options, wiring);
}

}  // namespace

ExitStatus WriteOnce(const Options& options, sim::BoardHost* board, TraceLog* trace,
                     std::string* failureText) {
  SerialPortFactory createPort = platform::CreateSerialPort;
  std::optional<std::string> portName;
  if (!options.ports.empty()) portName = options.ports.front();
  if (board != nullptr) {
    portName = board->PortName();
    createPort = [board] { return board->CreatePort(); };
  }
  if (trace) createPort = TracedPorts(std::move(createPort), *trace);
  OpenFailureWatch openFailure;
  createPort = openFailure.Watch(std::move(createPort));

  JsonLineSink jsonLines(stdout);
  std::optional<JsonEventView> json;
  if (options.json) {
    json.emplace(jsonLines, portName.value_or(""));
    createPort = json->CountingFrames(std::move(createPort));
  }

  ExitStatus outcome = ExitStatus::Failed;
  FailureFacts failure;
  std::vector<std::string> portlessBoards;
  {
    TfrmBootloader* frm = nullptr;
    // Ctrl+C is the Close button.
    const auto console = platform::CreateEventQueue([&frm] {
      if (frm != nullptr) frm->btnCloseClick();
    });
    // A bar redrawn in place would be torn by trace lines on the same stream.
    const bool traceOnStderr = options.trace && options.trace->empty();
    TerminalLoaderView terminal(stderr, platform::StandardErrorIsTerminal() && !traceOnStderr);
    QuietView quiet(terminal, options.quiet);
    // With --json the terminal view is given nothing, so it paints nothing.
    OutcomeView view(json ? static_cast<LoaderView&>(*json) : quiet);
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
        if (found && json) {
          json->PortFound(pBoardPortName);
        } else if (found && !options.quiet) {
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
    if (failureText != nullptr) *failureText = failure.text;
    failure.portName = frmBootloader.BoardPortName;
    failure.openFailure = openFailure.Failure();
    frm = nullptr;
  }
  // Under "Cannot find the Zelvor Board", as the reason for it.
  for (const std::string& note : portlessBoards) {
    if (json) {
      json->SetStatusReason(note);
    } else {
      std::fprintf(stderr, "  %s\n", note.c_str());
    }
  }
  if (json && failure.handshakeTimedOut) {
    json->SetStatusReason("No answer from the Zelvor Board within " +
                          SecondsText(*failure.handshakeTimedOut));
  }
  if (outcome != ExitStatus::Written) PrintAdvice(stderr, failure);
  if (json) json->Result(outcome);
  return outcome;
}

std::optional<WriteSetup> WriteSetup::Prepare(const Options& options) {
  WriteSetup setup;
  // Before the board is touched: a trace that cannot be kept is no reason to write blind.
  if (options.trace && !(setup.trace = OpenTraceLog(*options.trace))) return std::nullopt;
  if (!options.ports.empty() && options.ports.front() == SimPortName) {
    setup.board = sim::StartBoardHost(options.faults, options.pacing);
  }
  return setup;
}

void WriteSetup::DescribeBoard(const Options& options) const {
  if (!board) return;
  std::fputs(sim::DescribeBoard(board->Snapshot()).c_str(), options.json ? stderr : stdout);
}

std::optional<ExitStatus> WarnOrRefuse(const Options& options, JsonLineSink& jsonLines) {
  // kind is the JSON object's type and the text line's prefix alike.
  const auto say = [&](const char* kind, const std::string& text) {
    if (options.json) {
      jsonLines.Emit(Json::Object().Add("type", kind).Add("text", text).Compact());
    } else {
      std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    }
  };
  const auto refused = WarnBeforeWrite(
      options, [&](const std::string& text) { say("warning", text); },
      // --quiet keeps only what may need doing something about.
      [&](const std::string& text) {
        if (options.json || !options.quiet) say("note", text);
      });
  if (refused && options.json) JsonEventView(jsonLines, "").Result(*refused);
  return refused;
}

int Write(const Options& options) {
  JsonLineSink jsonLines(stdout);
  // Before any board is touched, once for all of them.
  if (const auto refused = WarnOrRefuse(options, jsonLines)) return ExitCode(*refused);
  if (options.all || options.ports.size() > 1) return WriteSeveralBoards(options, jsonLines);

  const auto setup = WriteSetup::Prepare(options);
  if (!setup) return ExitCode(ExitStatus::Failed);
  const ExitStatus outcome = WriteOnce(options, setup->board.get(), setup->trace.get());
  setup->DescribeBoard(options);
  return ExitCode(outcome);
}

}  // namespace zelvor::cli
