/*
 * Writes the same example program to three simulated boards in one WriteBoards call, then checks
 * each result, the threads the boards ended on and what the last paint saw. Each BoardWrite gets
 * its own simulated line, port factory and view, while the finished callbacks share two atomic
 * counters. The second board fails its handshake, so the run also shows that one failure leaves
 * the other two boards written.
 */
#include "job/WriteBoards.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimSerialPort.h"
#include "tests/support/FakeLoaderView.h"

namespace zelvor {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path Blink = std::filesystem::path(ZELVOR_EXAMPLES_DIR) / "blink.hex";

// Boards end on threads of their own, each told on its thread, and what
// the caller paints last already shows every one of them ended: the summary
// that follows the last paint must not miss a board.
TEST(WriteBoardsTest, EachBoardEndsOnItsOwnThreadBeforeTheLastPaint) {
  // The ports are out of name order, so results sorted by name, COM1 first, would fail the
  // comparison below.
  const struct {
    const char* port;
    sim::SimFaults faults;
    WriteCause cause;
    const char* text;
  } cases[] = {
      {"COM3", {}, WriteCause::Written, "Program Written Successfully"},
      {"COM1",
       {.badHandshake = true},
       WriteCause::BadHandshake,
       "Invalid Response from Zelvor Board"},
      {"COM2", {}, WriteCause::Written, "Program Written Successfully"},
  };
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::shared_ptr<sim::SimLine>> lines;
  std::vector<std::unique_ptr<testing::FakeLoaderView>> views;
  std::atomic<int> ended{0};
  std::atomic<int> endedOnCaller{0};
  std::vector<BoardWrite> boards;
  for (const auto& c : cases) {
    lines.push_back(std::make_shared<sim::SimLine>(c.faults));
    // Held by pointer, because board.view keeps the raw address and that must stay valid while the
    // vector grows.
    views.push_back(std::make_unique<testing::FakeLoaderView>());
    BoardWrite board;
    board.request.file = Blink;
    board.request.port = c.port;
    // The capture copies this board's shared pointer; a reference to lines would find the last
    // board's line once the factory runs.
    board.request.createPort = [line = lines.back()] {
      return std::make_unique<sim::SimSerialPort>(line);
    };
    board.view = views.back().get();
    board.finished = [&](const WriteResult&) {
      if (std::this_thread::get_id() == caller) ++endedOnCaller;
      ++ended;
    };
    boards.push_back(std::move(board));
  }
  int paints = 0;
  // Minus one stands for no paint at all, which 0 ended boards could not be told from.
  int endedAtLastPaint = -1;
  const BoardsPainter painter{[&] {
                                ++paints;
                                endedAtLastPaint = ended.load();
                              },
                              10ms};

  const std::vector<WriteResult> results = WriteBoards(std::move(boards), painter);

  ASSERT_EQ(results.size(), std::size(cases));
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].port);
    EXPECT_EQ(results[i].port, cases[i].port) << "in the order given, not the order they ended";
    EXPECT_EQ(results[i].cause, cases[i].cause);
    EXPECT_EQ(results[i].text, cases[i].text);
    ASSERT_FALSE(views[i]->statusTexts.empty());
    EXPECT_EQ(views[i]->statusTexts.back(), cases[i].text) << "each through its own view";
  }
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(endedOnCaller, 0);
  EXPECT_GE(paints, 1);
  EXPECT_EQ(endedAtLastPaint, 3);
  ASSERT_NE(FirstUnwritten(results), nullptr);
  EXPECT_EQ(FirstUnwritten(results)->port, "COM1");
}

}  // namespace
}  // namespace zelvor
