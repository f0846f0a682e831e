#pragma once

#include <functional>
#include <string>
#include <vector>

#include "download/LoaderView.h"

namespace zelvor::testing {

// A loader view that records what the engine shows and runs a test's hook
// inside every pump, where a real window would handle a click. The delay timer
// ticks at the first pump after it is enabled, so waits take no real time.
class FakeLoaderView final : public LoaderView {
 public:
  void SetStatusText(const std::string& text) override;
  void SetGaugeMax(std::uint32_t maximum) override { gaugeMax = maximum; }
  void SetGaugeProgress(std::uint32_t position) override { gaugeProgress = position; }
  void SetGaugeColor(GaugeColor color) override { gaugeColor = color; }
  void SetWriteEnabled(bool enabled) override { writeEnabled = enabled; }
  void SetCloseEnabled(bool enabled) override { closeEnabled = enabled; }
  void ProcessMessages() override;
  void SetDelayInterval(std::chrono::milliseconds interval) override { delayInterval = interval; }
  void SetDelayEnabled(bool enabled) override;
  bool DelayEnabled() const override { return delayEnabled; }
  void WaitForMessage(std::chrono::milliseconds maxWait) override;
  void CloseWindow() override { windowClosed = true; }

  // Presses Close inside the given pump, counted from 1.
  void PressCloseAtPump(int pump);
  // Presses Close inside the first pump after the status line shows text.
  void PressCloseAfterStatus(const std::string& text);
  void PressClose() { events_->btnCloseClick(); }

  std::function<void()> onPump;
  // Runs when the delay timer is enabled, before it ticks.
  std::function<void(std::chrono::milliseconds)> onDelay;

  std::vector<std::string> statusTexts;
  std::string status;
  std::uint32_t gaugeMax = 100;
  std::uint32_t gaugeProgress = 0;
  GaugeColor gaugeColor = clLime;
  bool writeEnabled = true;
  bool closeEnabled = true;
  bool windowClosed = false;
  int pumps = 0;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::chrono::milliseconds> delays;
  std::chrono::milliseconds delayInterval{10};
  bool delayEnabled = false;
};

}  // namespace zelvor::testing
