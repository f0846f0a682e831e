#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/SerialPort.h"

namespace zelvor {

// How long the write waits for the board, read from what the port reports.
struct LinkTiming {
  // Each one-byte read and write; also how long a handshake byte waits for
  // its answer before the next is sent.
  platform::ByteTimeouts answer;
  // After a handshake that needed more than one byte: how long answers to
  // the earlier bytes may still be on their way, to be dropped before the
  // first frame's answer is read.
  std::chrono::milliseconds staleAnswers{0};

  bool operator==(const LinkTiming&) const = default;
};

// A port on this computer keeps the board's own time-outs exactly: 100 ms a
// byte plus 100 ms. Over a network, each answer also crosses the round trip,
// and a handshake byte sent again before the answer to the first one came
// back reaches a board that has already synchronised; so the answer gets the
// board's own time plus three round trips, never less than 200 ms.
inline LinkTiming LinkTimingFor(const platform::ByteTimeouts& board,
                                std::optional<std::chrono::milliseconds> roundTrip) {
  if (!roundTrip) return {board, std::chrono::milliseconds{0}};
  constexpr std::chrono::milliseconds Floor{200};
  const auto total = std::max(Floor, board.ForOneByte() + 3 * *roundTrip);
  const platform::ByteTimeouts answer{board.perByte, total - board.perByte};
  return {answer, answer.ForOneByte()};
}

}  // namespace zelvor
