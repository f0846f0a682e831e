#pragma once

#include <cstdio>

#include "download/LoaderView.h"
#include "platform/EventQueue.h"

namespace zelvor::cli {

// Whole-number percentage the gauge shows: the position clamped into
// 0..maximum, truncated, and 0 for a maximum of 0.
unsigned GaugePercent(std::uint32_t position, std::uint32_t maximum);

// The loader view of the command-line tool: each status text on a line of its
// own, the reason for a failure indented under it, and the gauge as a bar
// redrawn in place on a terminal, or as a line at every quarter when the
// output is not a terminal. With colour, the bar is green, red once the
// download failed, and a failure's text is bold red; without, a failed bar
// says so in words.
class TerminalLoaderView final : public LoaderView {
 public:
  // Coloured when the output is interactive and the environment allows.
  TerminalLoaderView(std::FILE* out, bool interactive);
  TerminalLoaderView(std::FILE* out, bool interactive, bool colour);
  ~TerminalLoaderView() override;

  void SetStatusText(const std::string& text) override;
  void SetStatusReason(const std::string& reason) override;
  void SetGaugeMax(std::uint32_t maximum) override;
  void SetGaugeProgress(std::uint32_t position) override;
  void SetGaugeColor(GaugeColor color) override;
  void SetWriteEnabled(bool) override {}
  void SetCloseEnabled(bool) override {}
  // The tool ends after its one Write action anyway.
  void CloseWindow() override {}

  // Painting happens when the program pumps, as in a window, so a burst of
  // gauge updates between two pumps draws once.
  void Paint();

 private:
  void DrawBar(int percent);
  void EndGaugeLine();

  std::FILE* out_;
  bool interactive_;
  bool colour_;
  std::uint32_t maximum_ = 100;
  std::uint32_t position_ = 0;
  GaugeColor color_ = clLime;
  int paintedPercent_ = 0;
  // A bar belongs under the status text of its phase: none is drawn after a
  // new text until the position moves.
  bool movedSinceStatus_ = false;
  bool gaugeLineOpen_ = false;
};

// The console's queue, with the view painted whenever the queue has been
// emptied, as a window paints when its WM_PAINT comes through.
class TerminalEventQueue final : public platform::EventQueue {
 public:
  TerminalEventQueue(platform::EventQueue& inner, TerminalLoaderView& view)
      : inner_(inner), view_(view) {}
  void DispatchPending() override {
    inner_.DispatchPending();
    view_.Paint();
  }
  void WaitUntil(std::chrono::steady_clock::time_point deadline) override {
    inner_.WaitUntil(deadline);
  }
  void Wake() override { inner_.Wake(); }

 private:
  platform::EventQueue& inner_;
  TerminalLoaderView& view_;
};

}  // namespace zelvor::cli
