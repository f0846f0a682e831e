#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelvor::platform {

enum class Parity { None, Odd, Even };
enum class StopBits { One, Two };

// Framing of the line. Binary, with no flow control of any kind, is not a
// setting: a bootloader link has no use for anything else.
struct LineSettings {
  std::uint32_t baud = 0;
  std::uint8_t dataBits = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
};

// How long a transfer may take: perByte for every byte asked for, plus
// constant once per call. The gap between two received bytes is bounded by
// perByte as well.
struct ByteTimeouts {
  std::chrono::milliseconds perByte{0};
  std::chrono::milliseconds constant{0};

  std::chrono::milliseconds ForOneByte() const { return perByte + constant; }
};

// What kind of failure the last one was, as far as a program can act on it
// without reading the system's words: the port is not there, this user may
// not open it, another program holds it, or it is no serial port at all.
enum class PortFailure { None, NotFound, AccessDenied, Busy, NotASerialPort, Other };

enum class PurgeMode {
  // Abort pending transfers and discard both buffers: a fresh start after opening.
  AbortAndClear,
  // Discard both buffers only.
  Clear,
};

// One serial port as a bootloader link needs it. Every operation reports
// success as a Boolean and fails at once, without side effects, once the port
// is closed, so a caller may keep calling after the port was closed beneath it.
// After a failure, FailureReason() gives the operating system's words for it.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens the port for this process alone: a second opener fails.
  virtual bool Open(const std::string& portName) = 0;
  virtual bool ReadLineSettings() = 0;
  // Applies the framing to the settings last read, leaving DTR and RTS to the
  // program.
  virtual bool WriteLineSettings(const LineSettings& settings) = 0;
  virtual bool SetTimeouts(const ByteTimeouts& timeouts) = 0;
  virtual bool Purge(PurgeMode mode) = 0;
  virtual bool SetDtr(bool raised) = 0;
  virtual bool ClearErrors() = 0;
  virtual bool WriteByte(std::uint8_t byte) = 0;
  // The byte received, or nothing when none came within the read time-out.
  virtual std::optional<std::uint8_t> ReadByte() = 0;
  // Safe to call more than once.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Why the last operation that failed did so; empty when nothing said why.
  virtual std::string FailureReason() const = 0;
  // The kind of the failure FailureReason() tells of: None before any, Other
  // from a port that cannot tell.
  virtual PortFailure FailureKind() const { return PortFailure::Other; }
  // How many received bytes wait to be read; nothing from a closed port or
  // one that cannot tell.
  virtual std::optional<std::size_t> BytesWaiting() { return std::nullopt; }
  // How long an answer spends on the way back beyond the board's own time:
  // a network's round trip, measured when the port opened. Nothing for a port
  // on this computer, whose answers come at the line's own pace.
  virtual std::optional<std::chrono::milliseconds> RoundTrip() const { return std::nullopt; }
  // Whether SetDtr reaches a line that resets the board. A raw TCP port has
  // none; a pseudo-terminal pretends to, and fails its calls harmlessly.
  virtual bool HasResetLine() const { return true; }
  // Why the link broke beneath the open port (the far end of a network
  // connection went away); empty while it holds, after Close, and always for
  // a port on this computer, where a vanished device fails its calls instead.
  virtual std::string LinkLostReason() const { return {}; }
};

// Passes every call to another port. A port that wants to watch or change the
// traffic (a trace, a fault injector) derives from this and overrides only
// what it cares about.
class ForwardingSerialPort : public SerialPort {
 public:
  explicit ForwardingSerialPort(std::unique_ptr<SerialPort> inner) : inner_(std::move(inner)) {}

  bool Open(const std::string& portName) override { return inner_->Open(portName); }
  bool ReadLineSettings() override { return inner_->ReadLineSettings(); }
  bool WriteLineSettings(const LineSettings& settings) override {
    return inner_->WriteLineSettings(settings);
  }
  bool SetTimeouts(const ByteTimeouts& timeouts) override { return inner_->SetTimeouts(timeouts); }
  bool Purge(PurgeMode mode) override { return inner_->Purge(mode); }
  bool SetDtr(bool raised) override { return inner_->SetDtr(raised); }
  bool ClearErrors() override { return inner_->ClearErrors(); }
  bool WriteByte(std::uint8_t byte) override { return inner_->WriteByte(byte); }
  std::optional<std::uint8_t> ReadByte() override { return inner_->ReadByte(); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  std::string FailureReason() const override { return inner_->FailureReason(); }
  PortFailure FailureKind() const override { return inner_->FailureKind(); }
  std::optional<std::size_t> BytesWaiting() override { return inner_->BytesWaiting(); }
  std::optional<std::chrono::milliseconds> RoundTrip() const override {
    return inner_->RoundTrip();
  }
  bool HasResetLine() const override { return inner_->HasResetLine(); }
  std::string LinkLostReason() const override { return inner_->LinkLostReason(); }

 protected:
  SerialPort& inner() { return *inner_; }

 private:
  std::unique_ptr<SerialPort> inner_;
};

// The port a name asks for: rfc2217://HOST:PORT and socket://HOST:PORT are
// network ports (NetworkPort.h), every other name the system's serial port.
std::unique_ptr<SerialPort> CreateSerialPort();
// The system's serial port alone, whatever the name.
std::unique_ptr<SerialPort> CreateLocalSerialPort();

}  // namespace zelvor::platform
