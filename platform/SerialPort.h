#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelvor::platform {

// A one-byte read or write gives up after this long (100 ms per byte plus 100 ms).
inline constexpr std::chrono::milliseconds ByteTimeout{200};

enum class PurgeMode {
  // Abort pending transfers and discard both buffers: a fresh start after opening.
  AbortAndClear,
  // Discard both buffers only.
  Clear,
};

// One serial port as the board's bootloader needs it. Every operation reports
// success as a Boolean and fails at once, without side effects, once the port
// is closed, so a caller may keep calling after the port was closed beneath it.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens the port for this process alone: a second opener fails.
  virtual bool Open(const std::string& portName) = 0;
  virtual bool ReadLineSettings() = 0;
  // 115200 baud, 8 data bits, no parity, one stop bit, binary, no flow control
  // of any kind; DTR and RTS are left to the program.
  virtual bool WriteLineSettings() = 0;
  virtual bool SetTimeouts() = 0;
  virtual bool Purge(PurgeMode mode) = 0;
  virtual bool SetDtr(bool raised) = 0;
  virtual bool ClearErrors() = 0;
  virtual bool WriteByte(std::uint8_t byte) = 0;
  // The byte received, or nothing when none came within ByteTimeout.
  virtual std::optional<std::uint8_t> ReadByte() = 0;
  // Safe to call more than once.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

std::unique_ptr<SerialPort> CreateSerialPort();

}  // namespace zelvor::platform
