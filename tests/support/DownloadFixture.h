#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "sim/SimSerialPort.h"
#include "tests/support/FakeEventQueue.h"
#include "tests/support/FakeLoaderView.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::testing {

// A loader window wired to an in-process simulated board on "COM5", with a
// pump on a clock that moves only when the engine waits.
class DownloadFixture : public ::testing::Test {
 protected:
  DownloadFixture() { frm.BoardPortName = "COM5"; }

  // Runs a download of the given file text, as a fresh Write action would.
  bool Download(const std::string& hexText) {
    frm.mblnCloseButtonPressed = false;
    frm.ErrorShown = false;
    file = std::make_unique<TempHexFile>(hexText);
    return frm.StartDownloading(file->path());
  }

  // Presses Close inside the given dispatch of the pump, counted from 1.
  void PressCloseAtPump(int pump) {
    queue.onDispatch = [this, pump] {
      if (queue.dispatches == pump) frm.btnCloseClick();
    };
  }
  // Presses Close inside the first pump after the status line shows text.
  void PressCloseAfterStatus(const std::string& text) {
    queue.onDispatch = [this, text, pressed = false]() mutable {
      if (!pressed && view.status == text) {
        pressed = true;
        frm.btnCloseClick();
      }
    };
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
  FakeEventQueue queue;
  MessagePump pump{queue, [this] { return queue.Now(); }};
  FakeLoaderView view;
  TfrmBootloader frm{view, pump, [this] { return std::make_unique<sim::SimSerialPort>(line); }};
  std::unique_ptr<TempHexFile> file;
};

}  // namespace zelvor::testing
