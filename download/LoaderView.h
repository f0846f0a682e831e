#pragma once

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

// Everything the download engine shows or changes of the window. Messages,
// timers and waits are the MessagePump's; the Close button reaches the engine
// through btnCloseClick from inside a pump.
class LoaderView {
 public:
  virtual ~LoaderView() = default;

  virtual void SetStatusText(const std::string& text) = 0;
  // The operating system's words for the failure whose text was just shown
  // (a port that cannot be opened, a file that cannot be read). A view
  // without room for them may drop them; the status text stays as it is.
  virtual void SetStatusReason(const std::string& reason) = 0;
  virtual void SetGaugeMax(std::uint32_t maximum) = 0;
  // A position above the maximum shows as a full gauge.
  virtual void SetGaugeProgress(std::uint32_t position) = 0;
  virtual void SetGaugeColor(GaugeColor color) = 0;
  virtual void SetWriteEnabled(bool enabled) = 0;
  virtual void SetCloseEnabled(bool enabled) = 0;
  virtual void CloseWindow() = 0;
};

}  // namespace zelvor
