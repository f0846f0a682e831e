#include "tests/support/EngineRig.h"

namespace zelvor::testing {

std::vector<std::vector<std::uint8_t>> FramesSent(const std::vector<std::uint8_t>& sent) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::size_t i = 0;
  while (i < sent.size() && sent[i] == HandshakeByte) ++i;
  while (i < sent.size()) {
    const std::size_t size = sent[i] == EepromFrameMarker ? EepromFrameBytes : CodeFrameBytes;
    const std::size_t end = std::min(sent.size(), i + size);
    frames.emplace_back(sent.begin() + static_cast<std::ptrdiff_t>(i),
                        sent.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return frames;
}

}  // namespace zelvor::testing
