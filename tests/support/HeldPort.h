/*
 * Acts out a serial port whose opening is refused, so that failure handling can be tested without
 * hardware. Open and the calls that need an open port all go through Fail, which stores a reason
 * and a kind and reports failure. The kind also goes into a variable shared with the test, which
 * can read it after the port object is gone.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/SerialPort.h"

namespace zelvor::testing {

// A port another program holds: the open fails for that reason, and every
// later call on the closed port fails for another. lastKind outlives it.
class HeldPort final : public platform::SerialPort {
 public:
  // lastKind must not be null: Fail writes through it without a check.
  explicit HeldPort(std::shared_ptr<platform::PortFailure> lastKind)
      : lastKind_(std::move(lastKind)) {}
  bool Open(const std::string&) override { return Fail("in use", platform::PortFailure::Busy); }
  bool ReadLineSettings() override { return NotOpen(); }
  bool WriteLineSettings(const platform::LineSettings&) override { return NotOpen(); }
  bool SetTimeouts(const platform::ByteTimeouts&) override { return NotOpen(); }
  bool Purge(platform::PurgeMode) override { return NotOpen(); }
  bool SetDtr(bool) override { return NotOpen(); }
  bool ClearErrors() override { return NotOpen(); }
  bool WriteByte(std::uint8_t) override { return NotOpen(); }
  std::optional<std::uint8_t> ReadByte() override {
    NotOpen();
    return std::nullopt;
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
  std::string FailureReason() const override { return reason_; }
  platform::PortFailure FailureKind() const override { return kind_; }

 private:
  bool Fail(std::string reason, platform::PortFailure kind) {
    reason_ = std::move(reason);
    // Each failure replaces the one before. After Open the kind is Busy, but a following Purge
    // makes it Other, so code that wants the cause of the open must read it before any further
    // call.
    kind_ = *lastKind_ = kind;
    return false;
  }
  bool NotOpen() { return Fail("the port is not open", platform::PortFailure::Other); }

  std::shared_ptr<platform::PortFailure> lastKind_;
  std::string reason_;
  platform::PortFailure kind_ = platform::PortFailure::None;
};

}  // namespace zelvor::testing
