/*
 * Plays a serial port on top of a shared SimLine, with no thread or delay. WriteByte hands the
 * byte straight to the board and queues the answers, which ReadByte then takes one at a time.
 * Settings calls go through Step, which records them and applies the switched faults.
 */
#include "sim/SimSerialPort.h"

namespace zelvor::sim {

bool SimSerialPort::Open(const std::string&) {
  line_->events.push_back("open");
  // The hold lives on the line, so a second port on the same line is refused until the first
  // closes.
  if (open_ || line_->held) {
    reason_ = "the port is in use by another program";
    return false;
  }
  if (line_->portFaults.open) {
    reason_ = "simulated failure";
    return false;
  }
  line_->held = true;
  open_ = true;
  return true;
}

bool SimSerialPort::Step(const char* event, bool fails) {
  // Recorded before the checks, so failed attempts show up in the events too.
  line_->events.push_back(event);
  if (!open_) {
    reason_ = "the port is not open";
    return false;
  }
  if (fails) {
    reason_ = "simulated failure";
    return false;
  }
  return true;
}

bool SimSerialPort::ReadLineSettings() {
  return Step("read-settings", line_->portFaults.readSettings);
}

bool SimSerialPort::WriteLineSettings(const platform::LineSettings& settings) {
  if (!Step("write-settings", line_->portFaults.writeSettings)) return false;
  line_->settings = settings;
  return true;
}

bool SimSerialPort::SetTimeouts(const platform::ByteTimeouts& timeouts) {
  if (!Step("timeouts", line_->portFaults.setTimeouts)) return false;
  line_->timeouts = timeouts;
  return true;
}

bool SimSerialPort::Purge(platform::PurgeMode mode) {
  const bool all = mode == platform::PurgeMode::AbortAndClear;
  if (!Step(all ? "purge-all" : "purge", line_->portFaults.purge)) return false;
  // Only answers waiting for the host can be cleared; written bytes have already reached the
  // board.
  line_->toHost.clear();
  return true;
}

bool SimSerialPort::SetDtr(bool raised) {
  if (!Step(raised ? "dtr1" : "dtr0", false)) return false;
  // The board's reset line: a frame cut short is forgotten.
  line_->board.AbandonFrame();
  return true;
}

bool SimSerialPort::ClearErrors() { return open_; }

bool SimSerialPort::WriteByte(std::uint8_t byte) {
  if (!open_) return false;
  if (line_->board.LineDropped()) {
    reason_ = "the device is gone";
    return false;
  }
  line_->sent.push_back(byte);
  for (std::uint8_t reply : line_->board.Receive(byte)) line_->toHost.push_back(reply);
  return true;
}

std::optional<std::uint8_t> SimSerialPort::ReadByte() {
  // Once the line is dropped, answers still queued are no longer delivered.
  if (!open_ || line_->toHost.empty() || line_->board.LineDropped()) return std::nullopt;
  const std::uint8_t byte = line_->toHost.front();
  line_->toHost.pop_front();
  return byte;
}

void SimSerialPort::Close() {
  // A port that never opened must not release the hold of the one that did.
  if (!open_) return;
  line_->events.push_back("close");
  line_->held = false;
  open_ = false;
}

}  // namespace zelvor::sim
