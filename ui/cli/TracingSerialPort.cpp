#include "ui/cli/TracingSerialPort.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ui/cli/Commands.h"

namespace zelvor::cli {

namespace {

// Written out before the port reads again when a long run of bytes is sent
// without an answer, so the text held never grows without bound.
constexpr std::size_t FlushThreshold = 64 * 1024;

const char* ParityLetter(platform::Parity parity) {
  switch (parity) {
    case platform::Parity::Odd:
      return "O";
    case platform::Parity::Even:
      return "E";
    case platform::Parity::None:
      break;
  }
  return "N";
}

}  // namespace

TraceLog::TraceLog(const std::filesystem::path& path) : toFile_(true) {
  // Cleared first because a failed open need not set it; a value left by an earlier call would
  // otherwise be given as the reason.
  errno = 0;
  file_.open(path, std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) {
    failed_ = true;
    if (errno != 0) reason_ = std::strerror(errno);
  }
}

// toFile_ stays false here without effect: Flush hands the text to shared, whose own toFile_
// decides where it goes.
TraceLog::TraceLog(TraceLog& shared, std::string linePrefix)
    : shared_(&shared), linePrefix_(std::move(linePrefix)) {}

void TraceLog::Append(std::string_view text) {
  if (linePrefix_.empty()) {
    pending_ += text;
  } else {
    // Every line of the text, the last one too when it is cut short.
    std::size_t begin = 0;
    while (begin < text.size()) {
      // With the prefix "A: ", the text "x\ny" becomes "A: x\nA: y". A later call that continues a
      // cut line would get the prefix again in its middle, so callers pass whole lines.
      const std::size_t end = text.find('\n', begin);
      const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
      pending_ += linePrefix_;
      pending_ += text.substr(begin, next - begin);
      begin = next;
    }
  }
  if (pending_.size() >= FlushThreshold) Flush();
}

void TraceLog::Flush() {
  if (pending_.empty() || failed_) return;
  (shared_ != nullptr ? *shared_ : *this).WriteOut(pending_);
  pending_.clear();
}

void TraceLog::WriteOut(std::string_view text) {
  // Held over the write and the flush, so the text one board has gathered comes out as a block.
  // The mutex is that of the log written to, which is what keeps boards sharing it apart. It does
  // not cover pending_, so a single log must not be appended to by two threads at once.
  const std::lock_guard lock(mutex_);
  if (failed_) return;
  if (toFile_) {
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.flush();
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

TracingSerialPort::TracingSerialPort(std::unique_ptr<platform::SerialPort> inner, TraceLog& log)
    : ForwardingSerialPort(std::move(inner)), log_(log) {}

// Entries still held by the annotator are written before the log is flushed. The log is held by
// reference and must still exist here.
TracingSerialPort::~TracingSerialPort() {
  annotator_.Settle();
  WriteSettled();
  log_.Flush();
}

std::chrono::microseconds TracingSerialPort::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               opened_);
}

bool TracingSerialPort::Note(const std::string& what, bool succeeded) {
  // A frame cut short by a port event still shows in order, before the event.
  annotator_.Settle();
  WriteSettled();
  char stamp[24];
  // Ten columns for the time, as in FormatTraceEntry, so that events and bytes line up. The
  // longest 64-bit count has 20 digits, which with the space and the terminator makes 22 of the 24
  // characters.
  std::snprintf(stamp, sizeof stamp, "%10llu ", static_cast<unsigned long long>(Elapsed().count()));
  std::string line = stamp + what;
  if (!succeeded) {
    const std::string reason = FailureReason();
    line += " failed";
    if (!reason.empty()) line += ": " + reason;
  }
  line += '\n';
  log_.Append(line);
  log_.Flush();
  return succeeded;
}

void TracingSerialPort::Take(TraceEntry entry) {
  annotator_.Take(std::move(entry));
  WriteSettled();
}

void TracingSerialPort::WriteSettled() {
  for (const TraceEntry& entry : annotator_.TakeSettled()) log_.Append(FormatTraceEntry(entry));
}

bool TracingSerialPort::Open(const std::string& portName) {
  opened_ = std::chrono::steady_clock::now();
  // What the columns hold, once at the top of each port's lines.
  log_.Append("   time us  event: -> byte sent, <- byte received (hexadecimal), what it is\n");
  return Note("open " + portName, inner().Open(portName));
}

bool TracingSerialPort::ReadLineSettings() {
  const bool ok = inner().ReadLineSettings();
  // Unlike the other events, this one leaves a line only when it fails.
  if (!ok) Note("read line settings", ok);
  return ok;
}

bool TracingSerialPort::WriteLineSettings(const platform::LineSettings& settings) {
  const bool ok = inner().WriteLineSettings(settings);
  // 115200 baud with 8 data bits, no parity and one stop bit reads "115200 8N1".
  const std::string framing = std::to_string(settings.baud) + " " +
                              std::to_string(settings.dataBits) + ParityLetter(settings.parity) +
                              (settings.stopBits == platform::StopBits::Two ? "2" : "1");
  return Note("line " + framing, ok);
}

bool TracingSerialPort::SetTimeouts(const platform::ByteTimeouts& timeouts) {
  const bool ok = inner().SetTimeouts(timeouts);
  return Note("time-outs " + std::to_string(timeouts.perByte.count()) + " ms a byte + " +
                  std::to_string(timeouts.constant.count()) + " ms",
              ok);
}

bool TracingSerialPort::Purge(platform::PurgeMode mode) {
  const bool ok = inner().Purge(mode);
  return Note(
      mode == platform::PurgeMode::AbortAndClear ? "purge, pending transfers aborted" : "purge",
      ok);
}

bool TracingSerialPort::SetDtr(bool raised) {
  const bool ok = inner().SetDtr(raised);
  return Note(raised ? "DTR raised" : "DTR lowered", ok);
}

bool TracingSerialPort::WriteByte(std::uint8_t byte) {
  const bool ok = inner().WriteByte(byte);
  // Stamped after the call returns, so the time includes any wait inside the port.
  TraceEntry entry{TraceEntry::Kind::Sent, byte, Elapsed()};
  if (!ok) {
    entry.failure = FailureReason();
    // FormatTraceEntry takes an empty failure to mean that the byte was sent, so a failed write
    // needs some words even when the port gives none.
    if (entry.failure.empty()) entry.failure = IsOpen() ? "no reason given" : "the port is closed";
  }
  Take(std::move(entry));
  return ok;
}

std::optional<std::uint8_t> TracingSerialPort::ReadByte() {
  const std::optional<std::uint8_t> byte = inner().ReadByte();
  if (byte) {
    Take({TraceEntry::Kind::Received, *byte, Elapsed()});
  } else {
    // The zero is a filler: FormatTraceEntry prints "--" for this kind and does not look at the
    // byte.
    Take({TraceEntry::Kind::TimedOut, 0, Elapsed()});
  }
  // WriteByte does not flush, so this covers the bytes settled since the last flush together with
  // the answer to them.
  log_.Flush();
  return byte;
}

void TracingSerialPort::Close() {
  // The engine closes more than once; only the close that ends the port is traced.
  const bool wasOpen = IsOpen();
  inner().Close();
  if (wasOpen) Note("close", true);
}

std::unique_ptr<TraceLog> OpenTraceLog(const std::string& path) {
  if (path.empty()) return std::make_unique<TraceLog>();
  auto log = std::make_unique<TraceLog>(PathFromUtf8(path));
  if (!log->Failed()) return log;
  std::string why = log->FailureReason();
  std::fprintf(stderr, "zelvor: cannot create the trace file %s%s%s\n", path.c_str(),
               why.empty() ? "" : ": ", why.c_str());
  return nullptr;
}

PortDecorator TracedPorts(TraceLog& log) {
  return
      [&log](std::unique_ptr<platform::SerialPort> port) -> std::unique_ptr<platform::SerialPort> {
        return std::make_unique<TracingSerialPort>(std::move(port), log);
      };
}

}  // namespace zelvor::cli
