/*
 * Cuts the recorded byte stream of a download into frames and checks the state a failed download
 * must leave. FramesSent skips the leading handshake bytes, then takes each frame's length from
 * its first byte. ExpectEndedWithError changes nothing and belongs after Download has returned.
 */
#include "tests/support/EngineRig.h"

namespace zelvor::testing {

std::vector<std::vector<std::uint8_t>> FramesSent(const std::vector<std::uint8_t>& sent) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::size_t i = 0;
  while (i < sent.size() && sent[i] == HandshakeByte) ++i;
  while (i < sent.size()) {
    const std::size_t size = sent[i] == EepromFrameMarker ? EepromFrameBytes : CodeFrameBytes;
    // A download broken off inside a frame gives a shorter last frame instead of a read past the
    // end.
    const std::size_t end = std::min(sent.size(), i + size);
    frames.emplace_back(sent.begin() + static_cast<std::ptrdiff_t>(i),
                        sent.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return frames;
}

void EngineRig::ExpectEndedWithError(const std::string& status) const {
  EXPECT_EQ(view.status, status);
  EXPECT_EQ(view.gaugeColor, clRed);
  EXPECT_TRUE(view.writeEnabled);
  EXPECT_TRUE(view.closeEnabled);
  EXPECT_FALSE(frm.mblnDownloadSuccessful);
  EXPECT_FALSE(frm.ComPortOpen());
  EXPECT_FALSE(line->held) << "the port is given back";
  EXPECT_FALSE(frm.HexFileOpen());
}

}  // namespace zelvor::testing
