#include "job/WriteBoards.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "platform/EventQueue.h"

namespace zelvor {

// Threads of one process, not a process per board: each engine is
// single-threaded and keeps all its state in its own objects (the job's
// queue, pump, engine and port), so nothing is shared but what the caller's
// views share among themselves. One process has one console control handler for Ctrl+C
// on Windows and one signal on Linux, which the main thread turns into a
// Close on each board's own thread, and one place that paints the lines and
// sums up. Child processes would each need the console's Ctrl+C, their
// output gathered over pipes, and their outcome sent back to be summed up.
std::vector<WriteResult> WriteBoards(std::vector<BoardWrite> boards, const BoardsPainter& painter) {
  struct Board {
    std::unique_ptr<WriteJob> job;
    LoaderView* view = nullptr;
    std::function<void(const WriteResult&)> finished;
    WriteResult result;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Board>> running;
  for (BoardWrite& write : boards) {
    auto board = std::make_unique<Board>();
    board->result.port = write.request.port.value_or("");
    // The console belongs to this thread, which hands Ctrl+C to every board.
    write.request.closeOnInterrupt = false;
    board->job = std::make_unique<WriteJob>(std::move(write.request));
    board->view = write.view;
    board->finished = std::move(write.finished);
    running.push_back(std::move(board));
  }
  std::atomic<std::size_t> finished{0};

  // Ctrl+C is every unfinished board's Close button.
  const auto console = platform::CreateEventQueue([&running] {
    for (const auto& board : running) board->job->Cancel();
  });

  for (auto& board : running) {
    Board& b = *board;
    const std::string port = b.result.port;
    try {
      b.thread = std::thread([&b, &finished, &console, port] {
        b.result = b.job->Run(*b.view);
        b.result.port = port;
        if (b.finished) b.finished(b.result);
        ++finished;
        console->Wake();
      });
    } catch (const std::exception& error) {
      b.result.text = error.what();
      ++finished;
    }
  }
  while (finished.load() < running.size()) {
    console->WaitUntil(std::chrono::steady_clock::now() + painter.interval);
    console->DispatchPending();
    if (painter.paint) painter.paint();
  }
  std::vector<WriteResult> results;
  for (const auto& board : running) {
    if (board->thread.joinable()) board->thread.join();
    results.push_back(board->result);
  }
  if (painter.paint) painter.paint();
  return results;
}

const WriteResult* FirstUnwritten(const std::vector<WriteResult>& results) {
  for (const WriteResult& result : results) {
    if (!result.Written()) return &result;
  }
  return nullptr;
}

}  // namespace zelvor
