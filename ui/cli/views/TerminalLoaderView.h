#pragma once

#include <cstdio>

#include "download/LoaderView.h"
#include "download/WriteOutcome.h"
#include "ui/cli/views/ProgressText.h"

namespace zelvor::cli {

// The loader view of the command-line tool: each status text on a line of its
// own, the reason for a failure indented under it, and the gauge as a bar
// redrawn in place on a terminal, or as a line at every quarter when the
// output is not a terminal. With colour, the bar is green, red once the
// download failed, and a failure's text is bold red; without, a failed bar
// says so in words. It learns which texts are failures from the engine, as
// an observer.
class TerminalLoaderView final : public LoaderView, public WriteObserver {
 public:
  // Coloured when the output is interactive and the environment allows.
  TerminalLoaderView(std::FILE* out, bool interactive);
  TerminalLoaderView(std::FILE* out, bool interactive, bool colour);
  ~TerminalLoaderView() override;

  void SetStatusText(const std::string& text) override;
  void SetStatusReason(const std::string& reason) override;
  void SetGaugeMax(std::uint32_t maximum) override { gauge_.SetMax(maximum); }
  void SetGaugeProgress(std::uint32_t position) override { gauge_.SetPosition(position); }
  void SetGaugeColor(GaugeColor color) override;
  void SetWriteEnabled(bool) override {}
  void SetCloseEnabled(bool) override {}
  // The tool ends after its one Write action anyway.
  void CloseWindow() override {}

  void OutcomeShowing(WriteCause cause) override { failureNext_ = cause != WriteCause::Written; }

  // Painting happens when the program pumps, as in a window, so a burst of
  // gauge updates between two pumps draws once.
  void Paint();

 private:
  void DrawBar();
  void EndGaugeLine();

  std::FILE* out_;
  bool interactive_;
  bool colour_;
  GaugeText gauge_;
  bool gaugeLineOpen_ = false;
  // The next status text reports a failure.
  bool failureNext_ = false;
  // The engine resets the gauge before it says anything: a bar before the
  // first text would be an empty one with nothing to say what it measures.
  bool statusShown_ = false;
};

}  // namespace zelvor::cli
