#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/FrameCodec.h"
#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "job/WriteJob.h"
#include "sim/SimSerialPort.h"
#include "tests/support/FakeEventQueue.h"
#include "tests/support/FakeLoaderView.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::testing {

// What the host sent after the handshake, cut into frames by their first byte.
std::vector<std::vector<std::uint8_t>> FramesSent(const std::vector<std::uint8_t>& sent);

inline std::uint32_t FrameAddress(const std::vector<std::uint8_t>& frame) {
  return (std::uint32_t{frame[0]} << 16) | (std::uint32_t{frame[1]} << 8) | frame[2];
}

// A loader engine wired to an in-process simulated board on "COM5", with a
// pump on a clock that moves only when the engine waits, and a view that
// records. Make a fresh one for each case of a table.
struct EngineRig {
  explicit EngineRig(sim::SimFaults faults = {}) : line(std::make_shared<sim::SimLine>(faults)) {}
  // On ports of the caller's making instead: the system's, or a test double.
  explicit EngineRig(SerialPortFactory ports) : createPort(std::move(ports)) {}

  // Writes the given file text through the Write action, on "COM5", and
  // gives whether it was written.
  bool Download(const std::string& hexText) {
    file = std::make_unique<TempHexFile>(hexText);
    frm.btnWriteClick(file->path(), "COM5");
    return frm.mblnDownloadSuccessful;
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

  std::vector<std::vector<std::uint8_t>> Frames() const { return FramesSent(line->sent); }

  // The download ended on the given error as every failure must leave the
  // window: red gauge, Write and Close usable, port and file given back.
  void ExpectEndedWithError(const std::string& status) const;

  std::shared_ptr<sim::SimLine> line = std::make_shared<sim::SimLine>();
  FakeEventQueue queue;
  MessagePump pump{queue, [this] { return queue.Now(); }};
  FakeLoaderView view;
  SerialPortFactory createPort = [this] { return std::make_unique<sim::SimSerialPort>(line); };
  TfrmBootloader frm{view, pump, [this] { return createPort(); }};
  std::unique_ptr<TempHexFile> file;
};

// The same rig for a test that wants gtest's fixture.
class DownloadFixture : public ::testing::Test, public EngineRig {};

// A whole write as the tools run it (a WriteJob), on a clock that moves only
// when the engine waits, against an in-process simulated board on "COM5".
struct JobRig {
  explicit JobRig(sim::SimFaults faults = {}) : line(std::make_shared<sim::SimLine>(faults)) {}

  // A request for a write of file into the rig's board.
  WriteRequest Request(const std::filesystem::path& file) {
    WriteRequest request;
    request.file = file;
    request.port = "COM5";
    request.createPort = [line = line] { return std::make_unique<sim::SimSerialPort>(line); };
    request.closeOnInterrupt = false;
    request.queue = &queue;
    request.now = [this] { return queue.Now(); };
    request.lookInterval = std::chrono::microseconds{0};
    return request;
  }
  WriteResult Run(WriteRequest request) { return Run(std::move(request), view); }
  // Shown through a view of the caller's. With cancelWhen, the write is
  // cancelled once, as a front end's Close would, at the first moment the
  // condition holds: before it starts, or inside one of its pumps, after the
  // queue's own onDispatch hook.
  WriteResult Run(WriteRequest request, LoaderView& shownIn,
                  std::function<bool()> cancelWhen = {}) {
    WriteJob job(std::move(request));
    const auto hook = queue.onDispatch;
    if (cancelWhen && cancelWhen()) {
      job.Cancel();
    } else if (cancelWhen) {
      queue.onDispatch = [&job, hook, cancelWhen, cancelled = false]() mutable {
        if (hook) hook();
        if (!cancelled && cancelWhen()) {
          cancelled = true;
          job.Cancel();
        }
      };
    }
    WriteResult result = job.Run(shownIn);
    queue.onDispatch = hook;
    return result;
  }

  std::shared_ptr<sim::SimLine> line;
  FakeEventQueue queue;
  FakeLoaderView view;
};

}  // namespace zelvor::testing
