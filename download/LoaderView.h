#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zelvor {

// Bar colours as plain RGB.
enum class GaugeColor : std::uint32_t {
  clLime = 0x00FF00,
  clRed = 0xFF0000,
};
inline constexpr GaugeColor clLime = GaugeColor::clLime;
inline constexpr GaugeColor clRed = GaugeColor::clRed;

// What the loader window does on its own and reports back to the download.
class LoaderEvents {
 public:
  virtual void tmrDelayTimer() = 0;
  virtual void btnCloseClick() = 0;

 protected:
  ~LoaderEvents() = default;
};

// Everything the download engine uses of the window. A view dispatches its
// delay timer's ticks and its Close button to the attached LoaderEvents from
// inside ProcessMessages, the only place where other handlers may run.
class LoaderView {
 public:
  virtual ~LoaderView() = default;

  void AttachEvents(LoaderEvents* events) { events_ = events; }

  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetGaugeMax(std::uint32_t maximum) = 0;
  // A position above the maximum shows as a full gauge.
  virtual void SetGaugeProgress(std::uint32_t position) = 0;
  virtual void SetGaugeColor(GaugeColor color) = 0;
  virtual void SetWriteEnabled(bool enabled) = 0;
  virtual void SetCloseEnabled(bool enabled) = 0;
  virtual void ProcessMessages() = 0;

  // The one-shot delay timer tmrDelay.
  virtual void SetDelayInterval(std::chrono::milliseconds interval) = 0;
  virtual void SetDelayEnabled(bool enabled) = 0;
  virtual bool DelayEnabled() const = 0;

  // Blocks until a message is waiting, the delay timer is due or maxWait has
  // passed; this is what keeps the engine's waits from spinning a core.
  virtual void WaitForMessage(std::chrono::milliseconds maxWait) = 0;

  virtual void CloseWindow() = 0;

 protected:
  LoaderEvents* events_ = nullptr;
};

}  // namespace zelvor
