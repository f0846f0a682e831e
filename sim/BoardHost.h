#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "download/WireModel.h"
#include "platform/SerialPort.h"
#include "sim/SimBoard.h"

namespace zelvor::sim {

// A simulated board the program can write into as if it were on a port: behind
// a pseudo-terminal where the system has them, so the real serial code runs,
// and wired in-process elsewhere.
class BoardHost {
 public:
  virtual ~BoardHost() = default;
  // The name to open the board's port by.
  virtual std::string PortName() const = 0;
  // Whether other programs can open PortName too.
  virtual bool ExposesDevice() const = 0;
  virtual std::unique_ptr<platform::SerialPort> CreatePort() = 0;
  // A copy of the board as it is now.
  virtual SimBoard Snapshot() const = 0;
};

// Behind a pseudo-terminal where the system has them, in-process elsewhere.
// With pacing (only behind a pseudo-terminal), the board keeps the line's and
// its own times instead of answering at once.
std::unique_ptr<BoardHost> StartBoardHost(SimFaults faults,
                                          std::optional<WireTimings> pacing = std::nullopt);

}  // namespace zelvor::sim
