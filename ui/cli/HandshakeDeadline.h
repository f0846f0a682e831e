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
class HandshakeDeadline final : public ForwardingLoaderView {
 public:
  HandshakeDeadline(LoaderView& inner, MessagePump& pump,
                    std::optional<std::chrono::milliseconds> limit,
                    std::function<void()> pressClose);

  // The limit passed during the last handshake and Close was pressed for it:
  // the "Download Cancelled" that followed means the board never answered.
  bool Expired() const { return expired_; }

  void SetStatusText(const std::string& text) override;

 private:
  void Expire();

  std::optional<std::chrono::milliseconds> limit_;
  std::function<void()> pressClose_;
  PumpTimer timer_;
  bool expired_ = false;
};

}  // namespace zelvor::cli
