/*
 * Records status texts, delays and waits, and plays the window's message loop: ProcessMessages
 * counts the pump, runs the test's hook and then fires the delay timer if it is enabled.
 */
#include "tests/support/FakeLoaderView.h"

namespace zelvor::testing {

void FakeLoaderView::SetStatusText(const std::string& text) {
  status = text;
  statusTexts.push_back(text);
}


void FakeLoaderView::ProcessMessages() {
  ++pumps;
  // A copy, so that a hook may replace itself.
  if (auto hook = onPump) hook();
  // Tested after the hook, which may itself have switched the delay.
  if (delayEnabled && events_) events_->tmrDelayTimer();
}

void FakeLoaderView::SetDelayEnabled(bool enabled) {
  // Only a change from off to on records a delay; enabling it again adds nothing.
  if (enabled && !delayEnabled) {
    delays.push_back(delayInterval);
    if (onDelay) onDelay(delayInterval);
  }
  delayEnabled = enabled;
}

void FakeLoaderView::WaitForMessage(std::chrono::milliseconds maxWait) { waits.push_back(maxWait); }

void FakeLoaderView::PressCloseAtPump(int pump) {
  onPump = [this, pump] {
    if (pumps == pump) PressClose();
  };
}

void FakeLoaderView::PressCloseAfterStatus(const std::string& text) {
  onPump = [this, text, pressed = false]() mutable {
    if (!pressed && status == text) {
      pressed = true;
      PressClose();
    }
  };
}

}  // namespace zelvor::testing
