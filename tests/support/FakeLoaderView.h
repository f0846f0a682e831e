/*
 * Keeps the latest gauge, button and window settings and a history of the status and reason texts,
 * for a test to read during or after a run. Nothing is drawn.
 */
#pragma once

#include <string>
#include <vector>

#include "download/LoaderView.h"

namespace zelvor::testing {

// A loader view that records what the engine shows.
class FakeLoaderView final : public LoaderView {
 public:
  void SetStatusText(const std::string& text) override {
    status = text;
    statusTexts.push_back(text);
  }
  void SetStatusReason(const std::string& text) override { reasons.push_back(text); }
  void SetGaugeMax(std::uint32_t maximum) override { gaugeMax = maximum; }
  void SetGaugeProgress(std::uint32_t position) override { gaugeProgress = position; }
  void SetGaugeColor(GaugeColor color) override { gaugeColor = color; }
  void SetWriteEnabled(bool enabled) override { writeEnabled = enabled; }
  void SetCloseEnabled(bool enabled) override { closeEnabled = enabled; }
  void CloseWindow() override { windowClosed = true; }

  std::vector<std::string> statusTexts;
  std::vector<std::string> reasons;
  // Equal to the last entry of statusTexts, and empty until the first one is shown.
  std::string status;
  std::uint32_t gaugeMax = 100;
  std::uint32_t gaugeProgress = 0;
  GaugeColor gaugeColor = clLime;
  bool writeEnabled = true;
  bool closeEnabled = true;
  // Never cleared here, so a view reused for a second run keeps it set.
  bool windowClosed = false;
};

}  // namespace zelvor::testing
