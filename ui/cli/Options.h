#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/WireModel.h"
#include "sim/SimBoard.h"

namespace zelvor::cli {

// The port name that stands for the built-in simulated board.
inline constexpr const char* SimPortName = "sim";

// Everything the command line asked for. Which fields a command reads is
// settled by Parse: an option a command does not take is a usage error there.
struct Options {
  // write, inspect, watch, ports, status, sim, udev-rule, version
  std::string command;
  std::optional<std::string> file;
  // --port, in the order given; write takes several, watch at most one.
  std::vector<std::string> ports;
  // --all: every board discovery finds.
  bool all = false;
  bool json = false;
  // --strict: a file with bytes that would not be sent as written is refused.
  bool strict = false;
  // --quiet: only failures and the result, nothing of the progress.
  bool quiet = false;
  // --trace writes to standard error (empty path), --trace=FILE to FILE.
  std::optional<std::string> trace;
  // --timeout SECONDS: how long the handshake may wait for the board.
  std::optional<std::chrono::milliseconds> timeout;
  // --settle MS (watch): how long the file must stay unchanged before it is written.
  std::optional<std::chrono::milliseconds> settle;
  std::optional<std::string> link;
  std::optional<std::string> dump;
  sim::SimFaults faults;
  bool faultsGiven = false;
  std::optional<WireTimings> pacing;
  std::vector<std::int32_t> fetch;
};

// The help text, exit statuses included.
extern const char* const Usage;

// Nothing when there is nothing to run: a usage error or the help, both
// printed (helpShown tells which).
std::optional<Options> Parse(const std::vector<std::string>& args, bool& helpShown);

}  // namespace zelvor::cli
