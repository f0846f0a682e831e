#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "sim/SimBoard.h"

namespace zelvor::sim {

// Port operations that can be made to fail, one switch each.
struct PortFaults {
  bool open = false;
  bool readSettings = false;
  bool writeSettings = false;
  bool setTimeouts = false;
  bool purge = false;
};

// The wire between the program and an in-process simulated board. It outlives
// the ports opened on it, as a cable outlives the program's handles, and keeps
// a record of what crossed it.
struct SimLine {
  explicit SimLine(SimFaults boardFaults = {}) : board(boardFaults) {}

  SimBoard board;
  PortFaults portFaults;
  std::deque<std::uint8_t> toHost;
  std::vector<std::uint8_t> sent;
  // Port operations in order: "open", "dtr0", "dtr1", "purge-all", "purge",
  // "close" and so on; a test reads the order of events from here.
  std::vector<std::string> events;
  bool held = false;
  // What the program last asked of the line.
  platform::LineSettings settings;
  platform::ByteTimeouts timeouts;
};

// A serial port wired to a SimLine. Reads never wait: when the board has sent
// nothing, the read times out at once, which keeps tests independent of time.
class SimSerialPort final : public platform::SerialPort {
 public:
  explicit SimSerialPort(std::shared_ptr<SimLine> line) : line_(std::move(line)) {}
  ~SimSerialPort() override { Close(); }

  bool Open(const std::string& portName) override;
  bool ReadLineSettings() override;
  bool WriteLineSettings(const platform::LineSettings& settings) override;
  bool SetTimeouts(const platform::ByteTimeouts& timeouts) override;
  bool Purge(platform::PurgeMode mode) override;
  bool SetDtr(bool raised) override;
  bool ClearErrors() override;
  bool WriteByte(std::uint8_t byte) override;
  std::optional<std::uint8_t> ReadByte() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::string FailureReason() const override { return reason_; }

 private:
  bool Step(const char* event, bool fails);

  std::shared_ptr<SimLine> line_;
  bool open_ = false;
  std::string reason_;
};

}  // namespace zelvor::sim
