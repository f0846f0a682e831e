/*
 * Runs the simulated board inside the program itself: the ports from CreatePort share one SimLine
 * with the host, so Snapshot shows what was written through them.
 */
#include "sim/BoardHost.h"

#include "sim/SimSerialPort.h"

namespace zelvor::sim {

namespace {

// Windows has no pseudo-terminals, so the board is wired in-process.
class InProcessBoardHost final : public BoardHost {
 public:
  explicit InProcessBoardHost(SimFaults faults) : line_(std::make_shared<SimLine>(faults)) {}

  std::string PortName() const override { return "sim"; }
  bool ExposesDevice() const override { return false; }
  std::unique_ptr<platform::SerialPort> CreatePort() override {
    return std::make_unique<SimSerialPort>(line_);
  }
  SimBoard Snapshot() const override { return line_->board; }

 private:
  // Shared, so a port can outlive the host and still have its line.
  std::shared_ptr<SimLine> line_;
};

}  // namespace

std::unique_ptr<BoardHost> StartBoardHost(SimFaults faults, std::string&) {
  return std::make_unique<InProcessBoardHost>(faults);
}

}  // namespace zelvor::sim
