#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/LoaderView.h"
#include "download/TfrmBootloader.h"
#include "platform/EventQueue.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::cli {

using Duration = std::chrono::steady_clock::duration;

// Writes whole lines to a stream, one at a time, from any thread: lines of
// several boards may interleave, never the characters of two lines.
class LinePrinter {
 public:
  explicit LinePrinter(std::FILE* out) : out_(out) {}
  // text and a line feed.
  void Line(const std::string& text);
  // text as it is, in one piece: a redraw of lines on a terminal.
  void Write(const std::string& text);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

// Another thread's requests for the thread that owns a queue, run from that
// thread's pump: the engine is only ever called on its own thread.
class MailboxEventQueue final : public platform::EventQueue {
 public:
  explicit MailboxEventQueue(platform::EventQueue& inner) : inner_(inner) {}
  // From any thread.
  void Post(std::function<void()> request);
  void DispatchPending() override;
  void WaitUntil(std::chrono::steady_clock::time_point deadline) override {
    inner_.WaitUntil(deadline);
  }
  void Wake() override { inner_.Wake(); }

 private:
  platform::EventQueue& inner_;
  std::mutex mutex_;
  std::vector<std::function<void()>> requests_;
};

// How one board's write ended, for the summary and the exit status.
struct BoardOutcome {
  std::string port;
  ExitStatus status = ExitStatus::Failed;
  // The failure the engine reported, or its last status text.
  std::string text;
  std::string reason;
  Duration elapsed{};
};

// The parts of a board's write that features of the write command may give
// per board. Both run on the board's own thread, before its write starts.
struct BoardWiring {
  // How the engine opens the board's port; platform::CreateSerialPort when empty.
  std::function<SerialPortFactory(const std::string& port)> portFactory;
  // The view the board's engine reports to, given the view the runner shows
  // the board with, to which it passes everything on that the user should
  // see. The engine reports to the shown view itself when empty.
  std::function<std::unique_ptr<LoaderView>(const std::string& port, LoaderView& shown)> view;
  // --timeout: how long the handshake may wait for the board.
  std::optional<std::chrono::milliseconds> handshakeTimeout;
  // Called on the board's thread once its write has ended, while the view
  // made for it still lives.
  std::function<void(const BoardOutcome& outcome)> finished;
  // Called once every board has ended, after the summary.
  std::function<void(const std::vector<BoardOutcome>& outcomes, Duration overall)> summary;
};

// The boards as the user follows them on standard error: on a terminal a
// line per board (port, bar, latest status text) redrawn in place, otherwise
// each status text and each quarter of the gauge on a line of its own,
// prefixed by the port.
class MultiBoardView {
 public:
  // columns: the terminal's width, 0 when unknown; colour: the bar's.
  MultiBoardView(LinePrinter& printer, bool interactive, int columns, bool colour,
                 const std::vector<std::string>& ports);
  ~MultiBoardView();
  MultiBoardView(const MultiBoardView&) = delete;
  MultiBoardView& operator=(const MultiBoardView&) = delete;

  // The view of the board at index; only that board's thread may use it.
  LoaderView& Board(std::size_t index);
  // Redraws the lines when any changed since the last paint (on a terminal).
  void Paint();
  bool Interactive() const { return interactive_; }

  // One board's line on a terminal: the port padded to portWidth, the bar
  // (green, or red for a failure, unless colour is off) with its percentage,
  // and the status text, cut to fit in columns less one.
  static std::string LineText(const std::string& port, std::size_t portWidth, unsigned percent,
                              bool red, const std::string& status, int columns, bool colour);

 private:
  class BoardView;
  friend class BoardView;

  LinePrinter& printer_;
  const bool interactive_;
  const int columns_;
  const bool colour_;
  std::size_t portWidth_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<BoardView>> boards_;
  bool dirty_ = true;
  // The main thread's alone.
  std::string paintedLines_;
};

// Writes file into the board on each port at once, each through an engine
// of its own on a thread of its own. A Ctrl+C cancels every board that has
// not finished. The outcomes are in the order of ports.
std::vector<BoardOutcome> WriteBoards(const std::filesystem::path& file,
                                      const std::vector<std::string>& ports,
                                      const BoardWiring& wiring, MultiBoardView& view);

// 0 when every board was written, else the status of the first board, in
// the order given, that was not.
ExitStatus ManyBoardsExitStatus(const std::vector<BoardOutcome>& outcomes);

// The closing summary: each port with its outcome and time, then the total.
std::vector<std::string> SummaryLines(const std::vector<BoardOutcome>& outcomes, Duration overall);

// write with several --port, or --all.
int WriteManyBoards(const Options& options, const BoardWiring& wiring = {});

}  // namespace zelvor::cli
