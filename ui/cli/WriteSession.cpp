#include "ui/cli/WriteSession.h"

#include <cstdio>

#include "sim/BoardReport.h"
#include "ui/cli/Commands.h"

namespace zelvor::cli {

namespace {

// The simulated board's port, which the write knows as 'sim' whatever the
// terminal it is served on; marks touched once a byte has gone to the board.
class SimBoardPort final : public platform::ForwardingSerialPort {
 public:
  SimBoardPort(std::unique_ptr<platform::SerialPort> inner, std::string device,
               std::shared_ptr<std::atomic<bool>> touched)
      : ForwardingSerialPort(std::move(inner)),
        device_(std::move(device)),
        touched_(std::move(touched)) {}
  bool Open(const std::string&) override { return inner().Open(device_); }
  // The simulated board has no reset line to pulse: a pseudo-terminal refuses
  // DTR, which is no failure of the write.
  bool SetDtr(bool) override { return true; }
  bool WriteByte(std::uint8_t byte) override {
    *touched_ = true;
    return inner().WriteByte(byte);
  }

 private:
  std::string device_;
  std::shared_ptr<std::atomic<bool>> touched_;
};

}  // namespace

std::optional<WriteSession> WriteSession::Open(const WriteSettings& settings) {
  WriteSession session;
  // Before the board is touched: a trace that cannot be kept is no reason to write blind.
  if (settings.trace && !(session.trace_ = OpenTraceLog(*settings.trace))) return std::nullopt;
  if (settings.OnSimulatedBoard()) {
    session.board_ = sim::StartBoardHost(settings.sim.faults, settings.sim.pacing);
  }
  return session;
}

WriteRequest WriteSession::Request(const WriteSettings& settings, std::optional<std::string> port,
                                   const std::string& tracePrefix) {
  WriteRequest request;
  request.file = PathFromUtf8(settings.file);
  request.port = std::move(port);
  if (board_) {
    request.port = SimPortName;
    request.createPort = [board = board_.get(), touched = boardTouched_] {
      return std::unique_ptr<platform::SerialPort>(
          std::make_unique<SimBoardPort>(board->CreatePort(), board->PortName(), touched));
    };
  }
  if (trace_) {
    TraceLog* log = trace_.get();
    if (!tracePrefix.empty()) {
      boardTraces_.push_back(std::make_unique<TraceLog>(*trace_, tracePrefix));
      log = boardTraces_.back().get();
    }
    request.decorators.push_back(TracedPorts(*log));
  }
  request.handshakeTimeout = settings.timeout;
  request.resetCommand = settings.resetCommand;
  return request;
}

void WriteSession::DescribeBoard(const WriteSettings& settings) const {
  // A write that never got as far as the board has nothing to say of it.
  if (!board_ || !*boardTouched_) return;
  std::fputs(sim::DescribeBoard(board_->Snapshot()).c_str(), settings.json ? stderr : stdout);
}

}  // namespace zelvor::cli
