/*
 * Works out when bytes would cross the line without ever sleeping: HostWrote feeds the board at
 * once and stamps its answers with a future time, and the caller polls TakeDue and NextDue.
 */
#include "sim/PacedBoard.h"

#include <algorithm>

namespace zelvor::sim {

void PacedBoard::HostWrote(std::uint8_t byte, TimePoint written) {
  const auto byteTime = timings_.ByteTime();
  // Two bytes written together on an idle line arrive one and two byte times later.
  const TimePoint received = std::max(written, lineToBoardFree_) + byteTime;
  lineToBoardFree_ = received;
  const std::vector<std::uint8_t> answer = board_.Receive(byte);
  if (answer.empty()) return;
  TimePoint ready = received;
  switch (board_.LastCompleted()) {
    case SimBoard::Completed::CodeFrame:
      ready += timings_.codeFrameWrite;
      break;
    case SimBoard::Completed::EepromFrame:
      ready += timings_.eepromByteWrite;
      break;
    default:
      break;
  }
  TimePoint sent = std::max(ready, lineToHostFree_);
  for (std::uint8_t reply : answer) {
    sent += byteTime;
    toHost_.emplace_back(sent + timings_.latency, reply);
  }
  lineToHostFree_ = sent;
}

std::vector<std::uint8_t> PacedBoard::TakeDue(TimePoint now) {
  std::vector<std::uint8_t> due;
  // Stopping at the first byte not yet due is enough: send times only grow and the latency is
  // constant, so the queue is in time order.
  while (!toHost_.empty() && toHost_.front().first <= now) {
    due.push_back(toHost_.front().second);
    toHost_.pop_front();
  }
  return due;
}

std::optional<PacedBoard::TimePoint> PacedBoard::NextDue() const {
  if (toHost_.empty()) return std::nullopt;
  return toHost_.front().first;
}

}  // namespace zelvor::sim
