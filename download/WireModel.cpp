#include "download/WireModel.h"

#include <algorithm>

#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {
// Handshake byte out; its two answer bytes back.
constexpr int HandshakeBytesOut = 1;
constexpr int HandshakeBytesBack = 2;
constexpr int CodeFrameBytes = 4 + CodeFrameLength + 1;
constexpr int EepromBytesBeforePause = 4;
}  // namespace

std::vector<std::uint32_t> CodeFrameStarts(const MemoryImages& relocated) {
  std::vector<std::uint32_t> starts;
  std::uint32_t p = 0;
  while (p <= VectorCopyAddress) {
    if (CellEmpty(relocated.CodeBuffer[p])) {
      ++p;
      continue;
    }
    starts.push_back(p);
    p += CodeFrameLength;
  }
  return starts;
}

WireEstimate EstimateWireTime(const MemoryImages& relocated, bool eepromSeen,
                              const WireTimings& timings) {
  using std::chrono::milliseconds;
  const auto byte = timings.ByteTime();
  WireEstimate estimate;
  estimate.codeFrames = CodeFrameStarts(relocated).size();
  estimate.eepromFrames = eepromSeen ? EepromCellsSent : 0;

  auto& total = estimate.total;
  total += 2 * milliseconds{ResetPulseMs};
  total += (HandshakeBytesOut + HandshakeBytesBack) * byte + timings.latency;
  const auto codeFrame = CodeFrameBytes * byte + timings.codeFrameWrite + byte + timings.latency;
  total += static_cast<long long>(estimate.codeFrames) * codeFrame;
  // The checksum leaves after the pause, which outlasts the four bytes before it.
  const auto beforeChecksum = std::max<std::chrono::nanoseconds>(
      milliseconds{EepromChecksumPauseMs}, EepromBytesBeforePause * byte);
  const auto eepromFrame = beforeChecksum + byte + timings.eepromByteWrite + byte + timings.latency;
  total += static_cast<long long>(estimate.eepromFrames) * eepromFrame;
  return estimate;
}

}  // namespace zelvor
