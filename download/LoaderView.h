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

// Passes every call to another view. A view that wants to watch or change
// what the engine shows (keep its outcome, filter it, time it) derives from
// this and overrides only what it cares about.
class ForwardingLoaderView : public LoaderView {
 public:
  explicit ForwardingLoaderView(LoaderView& inner) : inner_(inner) {}

  void SetStatusText(const std::string& text) override { inner_.SetStatusText(text); }
  void SetStatusReason(const std::string& reason) override { inner_.SetStatusReason(reason); }
  void SetGaugeMax(std::uint32_t maximum) override { inner_.SetGaugeMax(maximum); }
  void SetGaugeProgress(std::uint32_t position) override { inner_.SetGaugeProgress(position); }
  void SetGaugeColor(GaugeColor color) override { inner_.SetGaugeColor(color); }
  void SetWriteEnabled(bool enabled) override { inner_.SetWriteEnabled(enabled); }
  void SetCloseEnabled(bool enabled) override { inner_.SetCloseEnabled(enabled); }
  void CloseWindow() override { inner_.CloseWindow(); }

 protected:
  LoaderView& inner() { return inner_; }

 private:
  LoaderView& inner_;
};

}  // namespace zelvor
