#pragma once

#include <cstdio>
#include <memory>

#include "download/LoaderView.h"
#include "platform/MessageLoop.h"

namespace zelvor::cli {

// Whole-number percentage the gauge shows: the position clamped into
// 0..maximum, truncated, and 0 for a maximum of 0.
unsigned GaugePercent(std::uint32_t position, std::uint32_t maximum);

// The loader view of the command-line tool: each status text on a line of its
// own, the gauge as a bar redrawn in place on a terminal, or as a line at every
// quarter when the output is not a terminal. Ctrl+C is the Close button.
class TerminalLoaderView final : public LoaderView {
 public:
  TerminalLoaderView(std::FILE* out, bool interactive);
  ~TerminalLoaderView() override;

  void SetStatusText(const std::string& text) override;
  void SetGaugeMax(std::uint32_t maximum) override;
  void SetGaugeProgress(std::uint32_t position) override;
  void SetGaugeColor(GaugeColor color) override;
  void SetWriteEnabled(bool) override {}
  void SetCloseEnabled(bool) override {}
  void ProcessMessages() override;
  void SetDelayInterval(std::chrono::milliseconds interval) override;
  void SetDelayEnabled(bool enabled) override;
  bool DelayEnabled() const override;
  void WaitForMessage(std::chrono::milliseconds maxWait) override;
  // The tool ends after its one Write action anyway.
  void CloseWindow() override {}

 private:
  // Painting happens in the pump, as in a window, so a burst of gauge updates
  // between two pumps draws once.
  void PaintGauge();
  void EndGaugeLine();

  std::FILE* out_;
  bool interactive_;
  std::unique_ptr<platform::MessageLoop> loop_;
  std::uint32_t maximum_ = 100;
  std::uint32_t position_ = 0;
  GaugeColor color_ = clLime;
  int paintedPercent_ = 0;
  // A bar belongs under the status text of its phase: none is drawn after a
  // new text until the position moves.
  bool movedSinceStatus_ = false;
  bool gaugeLineOpen_ = false;
};

}  // namespace zelvor::cli
