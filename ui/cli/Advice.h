#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/TfrmBootloader.h"
#include "platform/PortHolders.h"
#include "platform/SerialPort.h"
#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

// What went wrong in a write, as far as the advice needs it.
struct FailureFacts {
  // The first failure's status text; empty when none was shown.
  std::string text;
  // The port the write used or tried; empty when none was found.
  std::string portName;
  // Why that port did not open, when it did not.
  platform::PortFailure openFailure = platform::PortFailure::None;
  // --timeout's limit, when it passed during the handshake.
  std::optional<std::chrono::milliseconds> handshakeTimedOut;
};

// The serial ports there are, and which of them is the board's.
struct PortsHere {
  std::vector<std::string> ports;
  std::string boardPort;
};

// What the advice looks at on the system, so tests can give their own.
struct AdviceSources {
  std::function<PortsHere()> ports;
  // Nothing where the system cannot tell who has a port open.
  std::function<std::optional<std::vector<platform::PortHolder>>(const std::string& portName)>
      holders;
};

// The ports of the platform's board finder, and the holders found by looking
// through processRoot's processes.
AdviceSources SystemAdviceSources(const std::filesystem::path& processRoot);

// Lines to show under a failure, indented like its reason: why it stopped
// when the status text alone does not say, then "hint: " lines with what to
// do about it. Empty when there is nothing to add.
std::vector<std::string> Advise(const FailureFacts& facts, const AdviceSources& sources);

// Advise's lines on the system's sources, indented, to out.
void PrintAdvice(std::FILE* out, const FailureFacts& facts);

// "1 s", "2.5 s": a time limit as the user gave it.
std::string SecondsText(std::chrono::milliseconds limit);

// Keeps why the last port a factory made failed to open, which only the port
// knows and forgets at its next failure (the engine's own clean-up after the
// error is one).
class OpenFailureWatch {
 public:
  SerialPortFactory Watch(SerialPortFactory inner);
  platform::PortFailure Failure() const { return *failure_; }

 private:
  std::shared_ptr<platform::PortFailure> failure_ =
      std::make_shared<platform::PortFailure>(platform::PortFailure::None);
};

}  // namespace zelvor::cli
