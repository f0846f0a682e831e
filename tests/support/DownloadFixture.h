#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download/Images.h"
#include "download/ProcessState.h"
#include "download/TfrmBootloader.h"
#include "sim/SimSerialPort.h"
#include "tests/support/FakeLoaderView.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::testing {

// A loader window wired to an in-process simulated board on "COM5", with the
// process-wide state as a fresh Write action leaves it.
class DownloadFixture : public ::testing::Test {
 protected:
  DownloadFixture() {
    ClearBuffers();
    std::fill(DataBuffer.begin(), DataBuffer.end(), EmptyCell);
    UpperAddress = 0;
    BoardPortName = "COM5";
    ComPortOpen = false;
    HexFileOpen = false;
    ErrorShown = false;
  }

  // Runs a download of the given file text, as a fresh Write action would.
  bool Download(const std::string& hexText) {
    frm.mblnCloseButtonPressed = false;
    ErrorShown = false;
    file = std::make_unique<TempHexFile>(hexText);
    return frm.StartDownloading(file->path());
  }

  // What the program sent after the handshake, cut into frames by their first byte.
  std::vector<std::vector<std::uint8_t>> Frames() const {
    std::vector<std::vector<std::uint8_t>> frames;
    const auto& sent = line->sent;
    std::size_t i = 0;
    while (i < sent.size() && sent[i] == HandshakeByte) ++i;
    while (i < sent.size()) {
      const std::size_t size = sent[i] == EepromFrameMarker ? 5 : 69;
      const std::size_t end = std::min(sent.size(), i + size);
      frames.emplace_back(sent.begin() + static_cast<std::ptrdiff_t>(i),
                          sent.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
    return frames;
  }

  static std::uint32_t FrameAddress(const std::vector<std::uint8_t>& frame) {
    return (std::uint32_t{frame[0]} << 16) | (std::uint32_t{frame[1]} << 8) | frame[2];
  }

  std::shared_ptr<sim::SimLine> line = std::make_shared<sim::SimLine>();
  FakeLoaderView view;
  TfrmBootloader frm{view, [this] { return std::make_unique<sim::SimSerialPort>(line); }};
  std::unique_ptr<TempHexFile> file;
};

}  // namespace zelvor::testing
