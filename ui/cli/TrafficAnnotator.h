#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "download/FrameCodec.h"

namespace zelvor::cli {

// One byte on the line, or a read that gave none.
struct TraceEntry {
  enum class Kind { Sent, Received, TimedOut };
  Kind kind = Kind::Sent;
  std::uint8_t byte = 0;
  // Since the port was opened.
  std::chrono::microseconds at{0};
  // Why a byte could not be sent; empty when it was.
  std::string failure;
  // What the byte means to the bootloader; empty for most bytes of a frame.
  std::string annotation;
};

// Names the bytes of a download as the board's bootloader reads them (the
// frame decoder's events): handshake bytes until the board answers, then code
// and EEPROM frames, each with its address and checksum, and the answers to
// them. It sees only the traffic, so it follows what was actually sent, right
// or wrong.
//
// A frame's first byte is named with the frame's address, which arrives only
// with the bytes after it; entries are held until the address is complete,
// and come out in the order they were taken.
class TrafficAnnotator {
 public:
  void Take(TraceEntry entry);
  // The entries whose annotation is final, oldest first; the list is emptied.
  std::vector<TraceEntry> TakeSettled();
  // Lets go of entries held for an address that has not come (the port is
  // closing or doing something else): the frame's first byte says it was cut short.
  void Settle();

 private:
  void Release(const WireEvent& start);

  FrameDecoder decoder_;
  std::vector<TraceEntry> held_;
  std::vector<TraceEntry> settled_;
};

// The entry as one line of the trace, newline included:
// "      1520 -> 00  code frame at $0000".
std::string FormatTraceEntry(const TraceEntry& entry);

}  // namespace zelvor::cli
