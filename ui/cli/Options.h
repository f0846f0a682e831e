#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "download/WireModel.h"
#include "sim/SimBoard.h"

namespace zelvor::cli {

// The port name that stands for the built-in simulated board.
inline constexpr const char* SimPortName = "sim";

// The simulated board's faults and pacing (write and watch with --port sim, and sim).
struct SimBoardOptions {
  sim::SimFaults faults;
  bool faultsGiven = false;
  std::optional<WireTimings> pacing;
  bool Given() const { return faultsGiven || pacing.has_value(); }
};

// What a write of the board takes, in write and in watch.
struct WriteSettings {
  std::string file;
  // --port, in the order given.
  std::vector<std::string> ports;
  bool json = false;
  // --strict: a file with warnings (bytes a write would not send as written,
  // but for the configuration and ID words) is refused.
  bool strict = false;
  // --quiet: only failures and the result, nothing of the progress.
  bool quiet = false;
  // --trace writes to standard error (empty path), --trace=FILE to FILE.
  std::optional<std::string> trace;
  // --timeout SECONDS: how long the handshake may wait for the board.
  std::optional<std::chrono::milliseconds> timeout;
  // --reset-command CMD: resets the board where a person would press Reset.
  std::optional<std::string> resetCommand;
  SimBoardOptions sim;

  bool OnSimulatedBoard() const { return ports.size() == 1 && ports.front() == SimPortName; }
};

// Each command's own options; the parser fills the one its command names.
struct WriteOptions {
  WriteSettings write;
  // --all: every board discovery finds.
  bool all = false;
};
struct WatchOptions {
  WriteSettings write;
  // --settle MS: how long the file must stay unchanged before it is written.
  std::optional<std::chrono::milliseconds> settle;
};
struct InspectOptions {
  std::string file;
  bool json = false;
};
struct PortsOptions {
  bool json = false;
};
struct StatusOptions {
  bool json = false;
  std::vector<std::int32_t> fetch;
};
struct SimOptions {
  std::optional<std::string> link;
  std::optional<std::string> dump;
  SimBoardOptions sim;
};
struct UdevRuleOptions {};
struct CompletionOptions {};
struct VersionOptions {};
struct HelpOptions {
  // The command whose help was asked for; empty for the tool's.
  std::string command;
};

using CommandOptions =
    std::variant<WriteOptions, InspectOptions, WatchOptions, PortsOptions, StatusOptions,
                 SimOptions, UdevRuleOptions, CompletionOptions, VersionOptions, HelpOptions>;

}  // namespace zelvor::cli
