#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "job/WriteJob.h"
#include "platform/SerialPort.h"
#include "ui/cli/TrafficAnnotator.h"

namespace zelvor::cli {

// Where a trace goes: standard error, or a file of its own. Lines are
// gathered and written in one go when the port reads or closes, so that a
// trace of tens of thousands of lines does not slow the write down, and on
// standard error the trace still falls between the status lines where it
// belongs.
class TraceLog {
 public:
  // Standard error.
  TraceLog() = default;
  // Creates the file, or empties it; Failed() tells whether that worked.
  explicit TraceLog(const std::filesystem::path& path);
  // One board's part of a log that several boards write at once: each of its
  // lines starts with linePrefix and goes out into shared whole, never torn
  // by another board's lines.
  TraceLog(TraceLog& shared, std::string linePrefix);
  ~TraceLog() { Flush(); }
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  bool Failed() const { return failed_; }
  // Why the file could not be created; empty when the system did not say.
  const std::string& FailureReason() const { return reason_; }

  void Append(std::string_view text);
  void Flush();

 private:
  // Writes text out where this log goes; shared logs are written by
  // several boards' threads at once.
  void WriteOut(std::string_view text);

  TraceLog* shared_ = nullptr;
  std::string linePrefix_;
  std::mutex mutex_;
  std::ofstream file_;
  bool toFile_ = false;
  bool failed_ = false;
  std::string reason_;
  std::string pending_;
};

// Writes every byte each way, and the port's own events, to a trace log while
// passing every call on unchanged.
class TracingSerialPort final : public platform::ForwardingSerialPort {
 public:
  TracingSerialPort(std::unique_ptr<platform::SerialPort> inner, TraceLog& log);
  ~TracingSerialPort() override;

  bool Open(const std::string& portName) override;
  bool ReadLineSettings() override;
  bool WriteLineSettings(const platform::LineSettings& settings) override;
  bool SetTimeouts(const platform::ByteTimeouts& timeouts) override;
  bool Purge(platform::PurgeMode mode) override;
  bool SetDtr(bool raised) override;
  bool WriteByte(std::uint8_t byte) override;
  std::optional<std::uint8_t> ReadByte() override;
  void Close() override;

 private:
  std::chrono::microseconds Elapsed() const;
  // A line for a port event, with the system's reason when it failed.
  bool Note(const std::string& what, bool succeeded);
  void Take(TraceEntry entry);
  void WriteSettled();

  TraceLog& log_;
  TrafficAnnotator annotator_;
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
};

// The trace --trace asks for: empty for standard error, else a file that is
// created or emptied now, before any port is opened. Nothing, with the reason
// on standard error, when the file cannot be created.
std::unique_ptr<TraceLog> OpenTraceLog(const std::string& path);

// Traces each port of a write into log, which must outlive the ports.
PortDecorator TracedPorts(TraceLog& log);

}  // namespace zelvor::cli
