#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "download/StatusTexts.h"
#include "job/BoardSearch.h"
#include "platform/Terminal.h"
#include "ui/cli/Advice.h"
#include "ui/cli/Colour.h"
#include "ui/cli/Commands.h"
#include "ui/cli/InspectCommand.h"
#include "ui/cli/JsonEvents.h"
#include "ui/cli/ManyBoards.h"
#include "ui/cli/QuietView.h"
#include "ui/cli/TerminalLoaderView.h"
#include "ui/cli/WriteSession.h"

namespace zelvor::cli {

namespace {

// What the tool adds under the engine's own failure: why the file would not
// do, or the boards the search saw without a port.
std::vector<std::string> ToolReasons(const WriteResult& result, const JudgedFile& judged) {
  std::vector<std::string> reasons;
  // Only when the engine failed as the look at the file foresaw: a file
  // changed since tells nothing of this write.
  if (judged.fileReason && judged.fileReason->cause == result.cause && result.reason.empty() &&
      !judged.fileReason->text.empty()) {
    reasons.push_back(judged.fileReason->text);
  }
  for (std::string& line : WhyNoBoard(result)) reasons.push_back(std::move(line));
  return reasons;
}

// Those, and for a program reading events the handshake's limit that passed.
std::vector<std::string> JsonReasons(const WriteResult& result, const JudgedFile& judged) {
  std::vector<std::string> reasons = ToolReasons(result, judged);
  if (result.handshakeTimedOut) {
    reasons.push_back(status_text::NoAnswerWithin(SecondsText(*result.handshakeTimedOut)));
  }
  return reasons;
}

// The simulated board's port, which the write knows as 'sim' whatever the
// terminal it is served on; marks touched once a byte has gone to the board.
class SimBoardPort final : public platform::ForwardingSerialPort {
 public:
  SimBoardPort(std::unique_ptr<platform::SerialPort> inner, std::string device,
               std::shared_ptr<std::atomic<bool>> touched)
      : ForwardingSerialPort(std::move(inner)),
        device_(std::move(device)),
        touched_(std::move(touched)) {}
  bool Open(const std::string&) override { return inner().Open(device_); }
  // The simulated board has no reset line to pulse: a pseudo-terminal refuses
  // DTR, which is no failure of the write.
  bool SetDtr(bool) override { return true; }
  bool WriteByte(std::uint8_t byte) override {
    *touched_ = true;
    return inner().WriteByte(byte);
  }

 private:
  std::string device_;
  std::shared_ptr<std::atomic<bool>> touched_;
};

}  // namespace

std::optional<WriteSession> WriteSession::Open(const WriteSettings& settings) {
  WriteSession session;
  // Before the board is touched: a trace that cannot be kept is no reason to write blind.
  if (settings.trace && !(session.trace_ = OpenTraceLog(*settings.trace))) return std::nullopt;
  if (settings.OnSimulatedBoard()) {
    session.board_ = sim::StartBoardHost(settings.sim.faults, settings.sim.pacing);
  }
  return session;
}

WriteRequest WriteSession::Request(const WriteSettings& settings, std::optional<std::string> port,
                                   const std::string& tracePrefix) {
  WriteRequest request;
  request.file = PathFromUtf8(settings.file);
  request.port = std::move(port);
  if (board_) {
    request.port = SimPortName;
    request.createPort = [board = board_.get(), touched = boardTouched_] {
      return std::unique_ptr<platform::SerialPort>(
          std::make_unique<SimBoardPort>(board->CreatePort(), board->PortName(), touched));
    };
  }
  if (trace_) {
    TraceLog* log = trace_.get();
    if (!tracePrefix.empty()) {
      boardTraces_.push_back(std::make_unique<TraceLog>(*trace_, tracePrefix));
      log = boardTraces_.back().get();
    }
    request.decorators.push_back(TracedPorts(*log));
  }
  request.handshakeTimeout = settings.timeout;
  request.resetCommand = settings.resetCommand;
  return request;
}

void WriteSession::DescribeBoard(const WriteSettings& settings) const {
  // A write that never got as far as the board has nothing to say of it.
  if (!board_ || !*boardTouched_) return;
  std::fputs(sim::DescribeBoard(board_->Snapshot()).c_str(), settings.json ? stderr : stdout);
}

JudgedFile JudgeFile(const WriteSettings& settings, JsonLineSink& jsonLines) {
  // kind is the JSON object's type and the text line's prefix alike.
  const auto say = [&](const char* kind, const std::string& text) {
    if (settings.json) {
      jsonLines.Emit(JsonEvent(kind).Add("text", text));
    } else {
      std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    }
  };
  const WriteVerdict verdict = JudgeBeforeWrite(
      settings, [&](const std::string& text) { say("warning", text); },
      // --quiet keeps only what may need doing something about.
      [&](const std::string& text) {
        if (settings.json || !settings.quiet) say("note", text);
      });
  // No write runs, but a program reading the events still gets its result.
  if (verdict.refused && settings.json) {
    WriteResult refused;
    if (verdict.fileReason) {
      refused.cause = verdict.fileReason->cause;
      refused.text = verdict.fileReason->status;
      refused.reason = verdict.fileReason->text;
    }
    JsonEventView(jsonLines, "").Result(refused, *verdict.refused);
  }
  return {verdict.refused, verdict.file, verdict.fileReason};
}

WriteResult WriteOnce(const WriteSettings& settings, WriteSession& session,
                      const JudgedFile& judged) {
  std::optional<std::string> port;
  if (!settings.ports.empty()) port = settings.ports.front();
  WriteRequest request = session.Request(settings, port);
  request.fileRead = judged.file;

  JsonLineSink jsonLines(stdout);
  std::optional<JsonEventView> json;
  // A bar redrawn in place would be torn by trace lines on the same stream.
  const bool traceOnStderr = settings.trace && settings.trace->empty();
  auto terminal = std::make_unique<TerminalLoaderView>(
      stderr, platform::StandardErrorIsTerminal() && !traceOnStderr);
  QuietView quiet(*terminal, settings.quiet);
  if (settings.json) {
    json.emplace(jsonLines, request.port.value_or(""));
    request.observers.push_back(&*json);
  } else {
    request.observers = {&quiet, terminal.get()};
    request.afterDispatch = [&terminal] { terminal->Paint(); };
  }
  // The headline of a handshake that ran out of time, before the engine's
  // own "Download Cancelled"; with --quiet too, as the outcome it is.
  bool timeoutHeadlined = false;
  if (!settings.json && settings.timeout) {
    request.handshakeExpired = [&terminal, &timeoutHeadlined, limit = *settings.timeout] {
      terminal->SetStatusText(status_text::NoAnswerWithin(SecondsText(limit)));
      timeoutHeadlined = true;
    };
  }
  request.portFound = [&](const std::string& found) {
    if (json) {
      json->PortFound(found);
    } else if (!settings.quiet) {
      std::fprintf(stderr, "Zelvor board on %s\n", found.c_str());
    }
  };
  WriteJob job(std::move(request));
  const WriteResult result = job.Run(json ? static_cast<LoaderView&>(*json) : quiet);
  terminal.reset();

  if (json) {
    for (const std::string& reason : JsonReasons(result, judged)) json->SetStatusReason(reason);
  } else {
    for (const std::string& reason : ToolReasons(result, judged)) {
      std::fprintf(stderr, "  %s\n", reason.c_str());
    }
  }
  if (result.cause == WriteCause::Failed && !result.text.empty()) {
    std::fprintf(stderr, "zelvor: the write failed: %s\n", result.text.c_str());
  }
  if (!result.Written()) {
    for (const std::string& line : Advise(result)) {
      if (timeoutHeadlined && result.handshakeTimedOut &&
          line == status_text::NoAnswerWithin(SecondsText(*result.handshakeTimedOut))) {
        continue;
      }
      std::fprintf(stderr, "  %s\n", line.c_str());
    }
  }
  if (json) json->Result(result, ExitStatusFor(result.cause));
  return result;
}

int WriteManyBoards(const WriteOptions& options, WriteSession& session, const JudgedFile& judged,
                    JsonLineSink& jsonLines) {
  const WriteSettings& settings = options.write;
  LinePrinter printer(stderr);
  std::vector<std::string> ports = settings.ports;
  if (options.all) {
    printer.Line(std::string(status_text::Searching));
    BoardsFound boards = SearchSystemForBoards();
    ports = std::move(boards.ports);
    if (ports.empty()) {
      printer.Line(std::string(status_text::BoardNotFound));
      // The same lines a single write gives under its failure.
      WriteResult missing;
      missing.cause = WriteCause::BoardNotFound;
      missing.portlessBoards = std::move(boards.portlessBoards);
      for (const std::string& note : WhyNoBoard(missing)) printer.Line("  " + note);
      return ExitCode(ExitStatus::NoBoard);
    }
    if (ports.size() == 1) {
      printer.Line("Zelvor board on " + ports.front());
      WriteSettings single = settings;
      single.ports = ports;
      return ExitCode(ExitStatusFor(WriteOnce(single, session, judged).cause));
    }
    std::string found = "Zelvor boards on " + ports.front();
    for (std::size_t i = 1; i < ports.size(); ++i) found += ", " + ports[i];
    printer.Line(found);
  }

  // A bar redrawn in place would be torn by trace lines on the same stream.
  const bool traceOnStderr = settings.trace && settings.trace->empty();
  const bool interactive = platform::StandardErrorIsTerminal() && !traceOnStderr;
  MultiBoardView painter(printer, interactive, platform::StandardErrorColumns(),
                         ColoursWanted(interactive), ports);
  // Each board's own view, and the JSON view its result goes to.
  std::vector<std::unique_ptr<LoaderView>> views;
  std::vector<BoardWrite> boards;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    BoardWrite board;
    board.request = session.Request(settings, ports[i], ports[i] + " ");
    board.request.fileRead = judged.file;
    board.view = &painter.Board(i);
    if (settings.json) {
      auto json = std::make_unique<JsonEventView>(jsonLines, ports[i]);
      board.request.observers.push_back(json.get());
      board.finished = [view = json.get(), &judged](const WriteResult& result) {
        for (const std::string& reason : JsonReasons(result, judged)) {
          view->SetStatusReason(reason);
        }
        view->Result(result, ExitStatusFor(result.cause));
      };
      board.view = json.get();
      views.push_back(std::move(json));
    } else if (settings.quiet) {
      auto quiet = std::make_unique<QuietView>(painter.Board(i), true);
      board.request.observers.push_back(quiet.get());
      board.view = quiet.get();
      views.push_back(std::move(quiet));
    }
    boards.push_back(std::move(board));
  }

  const auto start = std::chrono::steady_clock::now();
  const auto results = WriteBoards(std::move(boards), painter);
  const auto overall = std::chrono::steady_clock::now() - start;
  for (const std::string& line :
       SummaryLines(results, overall, [](const WriteResult& result) { return Advise(result); })) {
    printer.Line(line);
  }
  const ExitStatus status = ManyBoardsExitStatus(results);
  if (settings.json) {
    Json boardList = Json::Array();
    for (const WriteResult& result : results) {
      const ExitStatus board = ExitStatusFor(result.cause);
      boardList.Push(Json::Object()
                         .Add("port", result.port)
                         .Add("success", board == ExitStatus::Written)
                         .Add("exit_status", ExitCode(board))
                         .Add("text", result.text));
    }
    jsonLines.Emit(
        JsonEvent("summary")
            .Add("success", status == ExitStatus::Written)
            .Add("exit_status", ExitCode(status))
            .Add("outcome", ExitStatusName(status))
            .Add("seconds", Json::Fixed(std::chrono::duration<double>(overall).count(), 3))
            .Add("boards", std::move(boardList)));
  }
  return ExitCode(status);
}

int RunCommand(const WriteOptions& options) {
  const WriteSettings& settings = options.write;
  JsonLineSink jsonLines(stdout);
  // Before any board is touched, once for all of them.
  const JudgedFile judged = JudgeFile(settings, jsonLines);
  if (judged.refused) return ExitCode(*judged.refused);
  auto session = WriteSession::Open(settings);
  if (!session) return ExitCode(ExitStatus::Failed);
  if (options.all || settings.ports.size() > 1) {
    return WriteManyBoards(options, *session, judged, jsonLines);
  }
  const WriteResult result = WriteOnce(settings, *session, judged);
  session->DescribeBoard(settings);
  return ExitCode(ExitStatusFor(result.cause));
}

}  // namespace zelvor::cli
