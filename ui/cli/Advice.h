#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/WriteJob.h"
#include "platform/PortHolders.h"
#include "platform/SerialPort.h"

namespace zelvor::cli {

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

// The ports of the platform's board searcher, and the holders found by looking
// through processRoot's processes.
AdviceSources SystemAdviceSources(const std::filesystem::path& processRoot);

// Lines to show under a failed write, indented like its reason: why it
// stopped when the status text alone does not say, then "hint: " lines with
// what to do about it. Empty when there is nothing to add.
std::vector<std::string> Advise(const WriteResult& result, const AdviceSources& sources);

// Advise's lines on the system's sources.
std::vector<std::string> Advise(const WriteResult& result);

// "1 s", "2.5 s": a time limit as the user gave it.
std::string SecondsText(std::chrono::milliseconds limit);

}  // namespace zelvor::cli
