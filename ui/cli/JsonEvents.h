#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "download/LoaderView.h"
#include "download/TfrmBootloader.h"
#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

// Whole lines of JSON on one stream, shared by every board of a write: each
// line goes out in one piece and is flushed at once, so a reader never sees
// half an object, two objects run together, or an event held back in a buffer.
class JsonLineSink {
 public:
  explicit JsonLineSink(std::FILE* out);
  // For a caller that keeps the lines itself.
  explicit JsonLineSink(std::function<void(const std::string& line)> writeLine);

  // Safe from any thread; object is one JSON object without a line end.
  void Emit(const std::string& object);

 private:
  std::mutex mutex_;
  std::function<void(const std::string&)> writeLine_;
};

// The part of the write a status text begins: the gauge that follows
// "Writing Program to Zelvor Board" is the code image's, the one after
// "Programming Eeprom Memory" the EEPROM's; every other text ends a phase.
enum class TransferPhase { None, Code, Eeprom };
TransferPhase PhaseAfterStatus(std::string_view statusText);

struct FrameCounts {
  std::uint32_t code = 0;
  std::uint32_t eeprom = 0;
};

// The loader view of `write --json`: one object per event on the sink, and a
// result object at the end. Each board of a write has a view of its own;
// every object names the board's port once it is known.
class JsonEventView final : public LoaderView {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The least progress that earns a line of its own: a whole per cent, or
  // this long since the phase's last progress line.
  static constexpr std::chrono::milliseconds ProgressInterval{100};

  // An empty port is not known yet: objects have no "port" until PortFound.
  JsonEventView(
      JsonLineSink& sink, std::string port,
      Clock clock = [] { return std::chrono::steady_clock::now(); });

  void SetStatusText(const std::string& text) override;
  void SetStatusReason(const std::string& reason) override;
  void SetGaugeMax(std::uint32_t maximum) override;
  void SetGaugeProgress(std::uint32_t position) override;
  void SetGaugeColor(GaugeColor) override {}
  void SetWriteEnabled(bool) override {}
  void SetCloseEnabled(bool) override {}
  void CloseWindow() override {}

  // The search found the board on this port.
  void PortFound(const std::string& port);
  void Warning(const std::string& text);

  // Ports from createPort, counting the frames that pass through them into
  // this view's result. The ports must not outlive the view.
  SerialPortFactory CountingFrames(SerialPortFactory createPort);
  // A frame counts as sent when every byte of it went to the port, and as
  // acknowledged when the board answered it with 'K'.
  const FrameCounts& FramesSent() const { return sent_; }
  const FrameCounts& FramesAcknowledged() const { return acknowledged_; }

  // The last object of a write, whatever its outcome.
  void Result(ExitStatus outcome);

 private:
  class CountingPort;

  // The opening of an object of this type, with the port when known.
  std::string Begin(std::string_view type) const;
  void EmitProgress();
  // The last position of a phase always has its line.
  void EndPhase();

  JsonLineSink& sink_;
  std::string port_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;

  TransferPhase phase_ = TransferPhase::None;
  std::uint32_t maximum_ = 0;
  // Both clamped to the maximum, as the gauge shows them.
  std::uint32_t position_ = 0;
  std::uint32_t emittedPosition_ = 0;
  unsigned emittedPercent_ = 0;
  std::chrono::steady_clock::time_point emittedAt_;

  FrameCounts sent_;
  FrameCounts acknowledged_;

  std::string failure_;
  std::string reason_;
};

}  // namespace zelvor::cli
