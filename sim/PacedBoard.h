#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "download/WireModel.h"
#include "sim/SimBoard.h"

namespace zelvor::sim {

// The board behind a UART and a USB-serial converter, in time: each byte
// takes a byte time on the line in each direction and queues behind the one
// before it, a frame is programmed before it is answered, and the converter
// hands each answer byte to the host only after its latency timer.
class PacedBoard {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  PacedBoard(SimBoard& board, const WireTimings& timings) : board_(board), timings_(timings) {}

  // A byte the host wrote at `written`; the board takes it when it has
  // crossed the line, and its answers are queued with the time they reach
  // the host.
  void HostWrote(std::uint8_t byte, TimePoint written);
  // The answer bytes that have reached the host by now, in order.
  std::vector<std::uint8_t> TakeDue(TimePoint now);
  std::optional<TimePoint> NextDue() const;

 private:
  SimBoard& board_;
  WireTimings timings_;
  TimePoint lineToBoardFree_{};
  TimePoint lineToHostFree_{};
  std::deque<std::pair<TimePoint, std::uint8_t>> toHost_;
};

}  // namespace zelvor::sim
