#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "download/LoaderView.h"
#include "job/WriteJob.h"

namespace zelvor {

// One board of several: the request for its write (its port named), the view
// its engine reports to, and what to do on its own thread once it has ended.
struct BoardWrite {
  WriteRequest request;
  LoaderView* view = nullptr;
  std::function<void(const WriteResult& result)> finished;
};

// What the calling thread does while the boards write: paint runs at least
// every interval, and whenever a board has ended, and once more after the
// last.
struct BoardsPainter {
  std::function<void()> paint;
  std::chrono::steady_clock::duration interval = std::chrono::seconds(1);
};

// Runs every board's write at once, each on a thread of its own; Ctrl+C
// cancels every board that has not finished. The results are in the order of
// boards, each with the port it was asked for.
std::vector<WriteResult> WriteBoards(std::vector<BoardWrite> boards, const BoardsPainter& painter);

// The board whose outcome stands for all of them: the first, in the order
// given, that was not written; nullptr when every board was.
const WriteResult* FirstUnwritten(const std::vector<WriteResult>& results);

}  // namespace zelvor
