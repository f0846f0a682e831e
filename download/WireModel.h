#pragma once

#include <chrono>
#include <cstdint>

#include "download/MemoryImages.h"

namespace zelvor {

// How long the line and the board take: a UART byte of bitsPerByte bits at
// the baud rate each way, the board's programming times, and the latency
// timer of the USB-serial converter, which holds the board's answers back.
// The defaults are the PIC18F2550's typical self-timed write times: a code
// frame erases a 64-byte block and writes two 32-byte blocks (TIW, 2 ms
// each), an EEPROM byte is one erase/write cycle (TDEW, 4 ms); 16 ms is the
// FTDI converter's default latency, 1 ms what a low-latency port gets.
struct WireTimings {
  std::uint32_t baud = 115200;
  std::uint32_t bitsPerByte = 10;
  std::chrono::microseconds codeFrameWrite{6000};
  std::chrono::microseconds eepromByteWrite{4000};
  std::chrono::microseconds latency{16000};

  std::chrono::nanoseconds ByteTime() const {
    return std::chrono::nanoseconds{1'000'000'000LL * bitsPerByte / baud};
  }
};

struct WireEstimate {
  std::size_t codeFrames = 0;
  std::size_t eepromFrames = 0;
  // The least a write can take: the reset pulse, one handshake, every frame's
  // bytes on the line, the board's programming, each answer with the
  // converter's latency, and the pause inside every EEPROM frame.
  std::chrono::nanoseconds total{0};
};

WireEstimate EstimateWireTime(const MemoryImages& relocated, bool eepromSeen,
                              const WireTimings& timings);
// For a caller that already walked the code frames.
WireEstimate EstimateWireTime(std::size_t codeFrames, bool eepromSeen, const WireTimings& timings);

}  // namespace zelvor
