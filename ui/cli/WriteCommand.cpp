/*
 * Judges the file once, opens the session, and writes to one board or to several, turning the
 * outcome into an exit status. RunCommand goes through JudgeFile, then WriteSession::Open, then
 * WriteManyBoards or WriteOnce; a refusal or a failed open returns before a request is built. The
 * JudgedFile goes along to the writes, so that they share one read of the file and a failure can
 * be explained from it. Standard output is left to JSON events and the simulated board's
 * description, while texts for people go to standard error.
 */
#include "ui/cli/WriteCommand.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "discovery/BoardPortFinder.h"
#include "download/StatusTexts.h"
#include "platform/Terminal.h"
#include "ui/cli/Advice.h"
#include "ui/cli/Commands.h"
#include "ui/cli/InspectCommand.h"
#include "ui/cli/JsonEvents.h"
#include "ui/cli/ManyBoards.h"
#include "ui/cli/views/Colour.h"
#include "ui/cli/views/QuietView.h"
#include "ui/cli/views/TerminalLoaderView.h"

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
  reasons.insert(reasons.end(), result.portlessBoards.begin(), result.portlessBoards.end());
  return reasons;
}

// Those, and for a program reading events the handshake's limit that passed.
std::vector<std::string> JsonReasons(const WriteResult& result, const JudgedFile& judged) {
  std::vector<std::string> reasons = ToolReasons(result, judged);
  // WriteOnce sets its handshakeExpired headline only without --json, so this is where the limit
  // that passed enters the events.
  if (result.handshakeTimedOut) {
    reasons.push_back(status_text::NoAnswerWithin(SecondsText(*result.handshakeTimedOut)));
  }
  return reasons;
}

}  // namespace

JudgedFile JudgeFile(const WriteSettings& settings, JsonLineSink& jsonLines) {
  // kind is the JSON object's type and the text line's prefix alike.
  const auto say = [&](const char* kind, const std::string& text) {
    if (settings.json) {
      jsonLines.Emit(JsonEvent(kind).Add("text", text));
    } else {
      std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    }
  };
  const WriteVerdict verdict = JudgeBeforeWrite(PathFromUtf8(settings.file), settings.strict);
  // There may be no inspection at all, and notes and warnings are told only for a file that can be
  // written.
  if (verdict.inspection && verdict.inspection->Writable()) {
    // --quiet keeps only what may need doing something about.
    for (const std::string& text : InspectionNotes(*verdict.inspection)) {
      // --quiet drops notes from the text output alone; with --json they are still emitted, and
      // warnings are told in either case.
      if (settings.json || !settings.quiet) say("note", text);
    }
    for (const std::string& text : InspectionWarnings(*verdict.inspection)) say("warning", text);
  }
  // The file that was read is handed on only here. The refusal below returns a null file instead,
  // so callers test refused before they start a write.
  if (verdict.refused == WriteVerdict::Refusal::None) {
    return {std::nullopt, verdict.file, verdict.fileReason};
  }
  std::fprintf(stderr, "zelvor: refused by --strict: %s\n",
               StrictRefusalText(verdict, settings.file).c_str());
  // No write runs, but a program reading the events still gets its result.
  if (settings.json) {
    // The port is empty because none has been chosen at this point.
    JsonEventView(jsonLines, "").Result(verdict.RefusedResult(), ExitStatus::FileProblem);
  }
  return {ExitStatus::FileProblem, nullptr, verdict.fileReason};
}

// Runs one write to its end, then tells the reasons, the failure text and the advice, in that
// order. It returns the whole result rather than an exit status, since the watch also needs the
// text.
WriteResult WriteOnce(const WriteSettings& settings, WriteSession& session,
                      const JudgedFile& judged) {
  std::optional<std::string> port;
  // Only the first port counts here. With none given, port stays unset and the board is searched
  // for; a session with a simulated board puts that board's name in place of either.
  if (!settings.ports.empty()) port = settings.ports.front();
  WriteRequest request = session.Request(settings, port);
  request.fileRead = judged.file;

  JsonLineSink jsonLines(stdout);
  // The views are declared before the job because the request keeps bare pointers and references
  // to them while the job runs.
  std::optional<JsonEventView> json;
  // A bar redrawn in place would be torn by trace lines on the same stream.
  const bool traceOnStderr = settings.trace && settings.trace->empty();
  auto terminal = std::make_unique<TerminalLoaderView>(
      stderr, platform::StandardErrorIsTerminal() && !traceOnStderr);
  QuietView quiet(*terminal, settings.quiet);
  if (settings.json) {
    // Empty when the board is still to be found; portFound then gives the view its port.
    json.emplace(jsonLines, request.port.value_or(""));
    request.observers.push_back(&*json);
  } else {
    request.observers = {&quiet, terminal.get()};
    // terminal is captured by reference and becomes null at the reset below, so this callback must
    // not be called once Run has returned.
    request.afterDispatch = [&terminal] { terminal->Paint(); };
  }
  // The headline of a handshake that ran out of time, before the engine's
  // own "Download Cancelled"; with --quiet too, as the outcome it is.
  bool timeoutHeadlined = false;
  if (!settings.json && settings.timeout) {
    // The limit is copied into the callback, while the flag is captured by reference because the
    // advice loop reads it after the run.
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
  // The request is moved into the job here, so every callback and observer has to be in place
  // before this line.
  WriteJob job(std::move(request));
  const WriteResult result = job.Run(json ? static_cast<LoaderView&>(*json) : quiet);
  // The bar's view goes away before the plain lines below are printed on the same stream. quiet
  // was built on it and must not be used from here on.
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
  // With --json the advice still goes to standard error, where it cannot mix with the events.
  if (!result.Written()) {
    for (const std::string& line : Advise(result)) {
      // Skips only the sentence already shown as the headline; other advice is still printed. With
      // --json the flag stays false, so nothing is skipped.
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

// Settles the list of ports, builds one request and view for each, runs them together and sums up.
// With --all, finding one board falls back to WriteOnce, so its output is that of a plain single
// write.
int WriteManyBoards(const WriteOptions& options, WriteSession& session, const JudgedFile& judged,
                    JsonLineSink& jsonLines) {
  const WriteSettings& settings = options.write;
  LinePrinter printer(stderr);
  std::vector<std::string> ports = settings.ports;
  if (options.all) {
    printer.Line(std::string(status_text::Searching));
    const auto finder = CreateBoardPortFinder({});
    ports = finder->FindBoardPorts();
    if (ports.empty()) {
      printer.Line(std::string(status_text::BoardNotFound));
      for (const std::string& note : finder->PortlessBoards()) printer.Line("  " + note);
      return ExitCode(ExitStatus::NoBoard);
    }
    if (ports.size() == 1) {
      printer.Line("Zelvor board on " + ports.front());
      // The settings are const and name no single port, so a copy carries the one that was found.
      WriteSettings single = settings;
      single.ports = ports;
      return ExitCode(ExitStatusFor(WriteOnce(single, session, judged).cause));
    }
    std::string found = "Zelvor boards on " + ports.front();
    // Starts at the second port, as the first is already in the text: two boards give "Zelvor
    // boards on A, B".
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
    // The port's name leads this board's trace lines, so lines from several boards in the one
    // trace can be told apart.
    board.request = session.Request(settings, ports[i], ports[i] + " ");
    board.request.fileRead = judged.file;
    // The painter's slot for this port, matched by index; --json or --quiet replaces it below.
    board.view = &painter.Board(i);
    if (settings.json) {
      auto json = std::make_unique<JsonEventView>(jsonLines, ports[i]);
      board.request.observers.push_back(json.get());
      // Takes the bare pointer because json itself is moved into views a few lines further down.
      // The reasons are set before the result that closes this board's events.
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
  const auto results = WriteBoards(std::move(boards), painter.Painting());
  // Elapsed time around the whole group, not the sum of the boards' own times.
  const auto overall = std::chrono::steady_clock::now() - start;
  for (const std::string& line :
       SummaryLines(results, overall, [](const WriteResult& result) { return Advise(result); })) {
    printer.Line(line);
  }
  const ExitStatus status = ManyBoardsExitStatus(results);
  if (settings.json) {
    Json boardList = Json::Array();
    for (const WriteResult& result : results) {
      // Each board reports its own status here, while the summary's success and exit_status speak
      // for the group.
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
  // Returning before the session opens means that a refused file neither creates a trace nor
  // starts a simulated board.
  if (judged.refused) return ExitCode(*judged.refused);
  auto session = WriteSession::Open(settings);
  if (!session) return ExitCode(ExitStatus::Failed);
  if (options.all || settings.ports.size() > 1) {
    return WriteManyBoards(options, *session, judged, jsonLines);
  }
  const WriteResult result = WriteOnce(settings, *session, judged);
  // Comes after the write, so the description shows what the write left on the board.
  session->DescribeBoard(settings);
  return ExitCode(ExitStatusFor(result.cause));
}

}  // namespace zelvor::cli
