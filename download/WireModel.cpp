/*
 * Adds up the least time a download can take: fixed costs for reset and handshake, then a cost per
 * frame times the number of frames. The overload given images only counts their code frames; the
 * other does all the arithmetic.
 */
#include "download/WireModel.h"

#include <algorithm>

#include "download/FrameCodec.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {
// Handshake byte out; its two answer bytes back.
constexpr int HandshakeBytesOut = 1;
constexpr int HandshakeBytesBack = 2;
constexpr auto EepromBytesBeforePause = static_cast<long long>(EepromFrameBytes - 1);
}  // namespace

WireEstimate EstimateWireTime(const MemoryImages& relocated, bool eepromSeen,
                              const WireTimings& timings) {
  return EstimateWireTime(CodeFrameStarts(relocated).size(), eepromSeen, timings);
}

WireEstimate EstimateWireTime(std::size_t codeFrames, bool eepromSeen, const WireTimings& timings) {
  using std::chrono::milliseconds;
  // Whole nanoseconds, fraction dropped: 10 bits at 115200 baud give 86805. The baud rate must not
  // be zero.
  const auto byte = timings.ByteTime();
  WireEstimate estimate;
  estimate.codeFrames = codeFrames;
  // All or nothing: one EEPROM byte in the images costs as much as a full set.
  estimate.eepromFrames = eepromSeen ? EepromCellsSent : 0;

  auto& total = estimate.total;
  total += 2 * milliseconds{ResetPulseMs};
  total += (HandshakeBytesOut + HandshakeBytesBack) * byte + timings.latency;
  const auto codeFrame = static_cast<long long>(CodeFrameBytes) * byte + timings.codeFrameWrite +
                         byte + timings.latency;
  total += static_cast<long long>(estimate.codeFrames) * codeFrame;
  // The checksum leaves after the pause, which outlasts the four bytes before it.
  const auto beforeChecksum = std::max<std::chrono::nanoseconds>(
      milliseconds{EepromChecksumPauseMs}, EepromBytesBeforePause * byte);
  // The first byte is the checksum, the second the board's answer.
  const auto eepromFrame = beforeChecksum + byte + timings.eepromByteWrite + byte + timings.latency;
  total += static_cast<long long>(estimate.eepromFrames) * eepromFrame;
  return estimate;
}

}  // namespace zelvor
