#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/LoaderView.h"
#include "job/WriteBoards.h"
#include "job/WriteJob.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/views/ProgressText.h"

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
  // Paint, as often as the lines on a terminal are redrawn, or only as the
  // boards end where nothing is redrawn.
  BoardsPainter Painting();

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

// 0 when every board was written, else the status of the first board, in
// the order given, that was not.
ExitStatus ManyBoardsExitStatus(const std::vector<WriteResult>& results);

// The closing summary: each port with its outcome and time, a failure's
// reason and advice under it, then the total.
std::vector<std::string> SummaryLines(
    const std::vector<WriteResult>& results, Duration overall,
    const std::function<std::vector<std::string>(const WriteResult&)>& advise);

}  // namespace zelvor::cli
