#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "download/LoaderView.h"
#include "download/MessagePump.h"

namespace zelvor::cli {

// The status text under which the download waits for the board's handshake.
inline constexpr std::string_view HandshakeText = "Press Reset on the Zelvor Board";

// --timeout: the engine's handshake waits for the board as long as it takes,
// as a user at the window expects; a script wants it bounded. This view
// passes everything on and, once the handshake's text is shown, presses
// Close when the limit passes before the next text. Without a limit it only
// passes things on.
class HandshakeDeadline final : public LoaderView {
 public:
  HandshakeDeadline(LoaderView& inner, MessagePump& pump,
                    std::optional<std::chrono::milliseconds> limit,
                    std::function<void()> pressClose);

  // The limit passed during the last handshake and Close was pressed for it:
  // the "Download Cancelled" that followed means the board never answered.
  bool Expired() const { return expired_; }

  void SetStatusText(const std::string& text) override;
  void SetStatusReason(const std::string& reason) override { inner_.SetStatusReason(reason); }
  void SetGaugeMax(std::uint32_t maximum) override { inner_.SetGaugeMax(maximum); }
  void SetGaugeProgress(std::uint32_t position) override { inner_.SetGaugeProgress(position); }
  void SetGaugeColor(GaugeColor color) override { inner_.SetGaugeColor(color); }
  void SetWriteEnabled(bool enabled) override { inner_.SetWriteEnabled(enabled); }
  void SetCloseEnabled(bool enabled) override { inner_.SetCloseEnabled(enabled); }
  void CloseWindow() override { inner_.CloseWindow(); }

 private:
  void Expire();

  LoaderView& inner_;
  std::optional<std::chrono::milliseconds> limit_;
  std::function<void()> pressClose_;
  PumpTimer timer_;
  bool expired_ = false;
};

}  // namespace zelvor::cli
