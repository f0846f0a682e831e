#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "download/LoaderView.h"
#include "download/WriteOutcome.h"
#include "job/WriteJob.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Json.h"

namespace zelvor::cli {

// Whole lines of JSON on one stream, shared by every board of a write: each
// line goes out in one piece and is flushed at once, so a reader never sees
// half an object, two objects run together, or an event held back in a buffer.
class JsonLineSink {
 public:
  explicit JsonLineSink(std::FILE* out);
  // For a caller that keeps the lines itself.
  explicit JsonLineSink(std::function<void(const std::string& line)> writeLine);

  // Safe from any thread.
  void Emit(const Json& object);

 private:
  std::mutex mutex_;
  std::function<void(const std::string&)> writeLine_;
};

// An event of a stream: an object whose "type" names its kind.
Json JsonEvent(std::string_view type);

// The loader view of `write --json`: one object per event on the sink, and a
// result object at the end. Each board of a write has a view of its own;
// every object names the board's port once it is known. The engine tells it,
// as an observer, which phase the gauge belongs to.
class JsonEventView final : public LoaderView, public WriteObserver {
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

  void PhaseChanged(WritePhase phase) override;
  void OutcomeShowing(WriteCause cause) override { failing_ = cause != WriteCause::Written; }

  // The search found the board on this port.
  void PortFound(const std::string& port);
  // type "warning" or "note", with its text.
  void Remark(std::string_view type, const std::string& text);

  // The last object of a write, whatever its outcome: the failure and its
  // reason as the write reported them (the first reason given after the
  // failure, the engine's or the tool's own), the exit status and the frames.
  void Result(const WriteResult& result, ExitStatus status);

 private:
  // An object of this type, with the port when known.
  Json Begin(std::string_view type) const;
  void EmitProgress();
  // The last position of a phase always has its line.
  void EndPhase();

  JsonLineSink& sink_;
  std::string port_;
  Clock clock_;

  WritePhase phase_ = WritePhase::None;
  std::uint32_t maximum_ = 0;
  // Both clamped to the maximum, as the gauge shows them.
  std::uint32_t position_ = 0;
  std::uint32_t emittedPosition_ = 0;
  unsigned emittedPercent_ = 0;
  std::chrono::steady_clock::time_point emittedAt_;

  // A failure has been shown: the next reason is its.
  bool failing_ = false;
  std::string reason_;
};

}  // namespace zelvor::cli
