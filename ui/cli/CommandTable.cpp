#include "ui/cli/CommandTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <initializer_list>

#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

namespace {

constexpr Commands Of(std::initializer_list<Command> commands) {
  Commands set = 0;
  for (const Command command : commands) set |= CommandBit(command);
  return set;
}

constexpr Commands Writers = Of({Command::Write, Command::Watch});
constexpr Commands BoardServers = Of({Command::Write, Command::Watch, Command::Sim});

// Where an option's value goes in each command's options; nullptr for a
// command that has no such thing.
template <typename T>
WriteSettings* WriteOf(T& o) {
  if constexpr (requires { o.write; }) {
    return &o.write;
  } else {
    return nullptr;
  }
}
template <typename T>
SimBoardOptions* SimBoardOf(T& o) {
  if constexpr (requires { o.write.sim; }) {
    return &o.write.sim;
  } else if constexpr (requires { o.sim; }) {
    return &o.sim;
  } else {
    return nullptr;
  }
}
template <typename T>
bool* JsonOf(T& o) {
  if constexpr (requires { o.write.json; }) {
    return &o.write.json;
  } else if constexpr (requires { o.json; }) {
    return &o.json;
  } else {
    return nullptr;
  }
}
template <typename T>
std::string* FileOf(T& o) {
  if constexpr (requires { o.write.file; }) {
    return &o.write.file;
  } else if constexpr (requires { o.file; }) {
    return &o.file;
  } else {
    return nullptr;
  }
}

template <typename Target, typename Change>
bool Into(Target* target, Change change) {
  if (target == nullptr) return false;
  return change(*target);
}

// Of the options of whichever command is being parsed.
template <typename Get>
auto Member(CommandOptions& options, Get get) {
  return std::visit([&](auto& o) { return get(o); }, options);
}

WriteSettings* Write(CommandOptions& o) {
  return Member(o, [](auto& c) { return WriteOf(c); });
}
SimBoardOptions* SimBoard(CommandOptions& o) {
  return Member(o, [](auto& c) { return SimBoardOf(c); });
}

bool AllDigits(std::string_view text, bool hex) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  });
}

// A count or a time is decimal, whatever its leading zeros: 010 is ten, and
// neither a sign, a space nor a 0x is taken.
bool ParseNumber(std::string_view text, std::uint32_t& value) {
  if (!AllDigits(text, false)) return false;
  const auto end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, 10);
  return error == std::errc() && at == end;
}

// An address is hexadecimal, as the board's own listings write it, with or
// without 0x.
bool ParseAddress(std::string_view text, std::uint32_t& value) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (!AllDigits(text, true)) return false;
  const auto end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, 16);
  return error == std::errc() && at == end;
}

// A ring index as a client may ask for it: any signed 32-bit number, decimal.
bool ParseIndex(std::string_view text, std::int32_t& value) {
  if (!AllDigits(text.starts_with('-') ? text.substr(1) : text, false)) return false;
  const auto end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, 10);
  return error == std::errc() && at == end;
}

constexpr double MostSeconds = 86400;

// Seconds as a decimal number with an optional fraction, more than 0 and at
// most a day: no exponent, no hexadecimal, no "inf".
bool ParseSeconds(std::string_view text, std::chrono::milliseconds& value) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == text.npos ? "" : text.substr(point + 1);
  if (!AllDigits(whole, false) || (point != text.npos && !AllDigits(fraction, false))) {
    return false;
  }
  try {
    const double seconds = std::stod(std::string(text));
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > MostSeconds) return false;
    value = std::chrono::milliseconds{static_cast<long long>(std::ceil(seconds * 1000))};
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// How each option stores its value: small functions, so that the table below
// reads as a table.

template <bool WriteSettings::*Flag>
bool SetWriteFlag(CommandOptions& o, std::string_view) {
  return Into(Write(o), [](WriteSettings& w) { return w.*Flag = true; });
}

bool AddPort(CommandOptions& o, std::string_view port) {
  return Into(Write(o), [&](WriteSettings& w) {
    w.ports.emplace_back(port);
    return true;
  });
}

bool SetTrace(CommandOptions& o, std::string_view log) {
  return Into(Write(o), [&](WriteSettings& w) {
    w.trace = std::string(log);
    return true;
  });
}

bool SetTimeout(CommandOptions& o, std::string_view seconds) {
  return Into(Write(o), [&](WriteSettings& w) {
    std::chrono::milliseconds limit{};
    if (!ParseSeconds(seconds, limit)) return false;
    w.timeout = limit;
    return true;
  });
}

bool SetResetCommand(CommandOptions& o, std::string_view command) {
  return Into(Write(o), [&](WriteSettings& w) {
    if (command.empty()) return false;
    w.resetCommand = std::string(command);
    return true;
  });
}

bool SetJson(CommandOptions& o, std::string_view) {
  return Into(Member(o, [](auto& c) { return JsonOf(c); }), [](bool& json) { return json = true; });
}

bool SetAll(CommandOptions& o, std::string_view) {
  auto* write = std::get_if<WriteOptions>(&o);
  if (write != nullptr) write->all = true;
  return write != nullptr;
}

bool SetSettle(CommandOptions& o, std::string_view ms) {
  auto* watch = std::get_if<WatchOptions>(&o);
  std::uint32_t value = 0;
  if (watch == nullptr || !ParseNumber(ms, value) || value > 60000) return false;
  watch->settle = std::chrono::milliseconds{value};
  return true;
}

bool AddFetch(CommandOptions& o, std::string_view index) {
  auto* status = std::get_if<StatusOptions>(&o);
  std::int32_t value = 0;
  if (status == nullptr || !ParseIndex(index, value)) return false;
  status->fetch.push_back(value);
  return true;
}

template <std::optional<std::string> SimOptions::*Path>
bool SetSimPath(CommandOptions& o, std::string_view path) {
  auto* sim = std::get_if<SimOptions>(&o);
  if (sim != nullptr) sim->*Path = std::string(path);
  return sim != nullptr;
}

// A fault of the simulated board, given on the command line.
template <typename Set>
bool Fault(CommandOptions& o, Set set) {
  return Into(SimBoard(o), [&](SimBoardOptions& board) {
    if (!set(board.faults)) return false;
    board.faultsGiven = true;
    return true;
  });
}

bool Any(std::uint32_t) { return true; }
bool Positive(std::uint32_t value) { return value > 0; }

template <bool sim::SimFaults::*Flag>
bool SetFaultFlag(CommandOptions& o, std::string_view) {
  return Fault(o, [](sim::SimFaults& f) { return f.*Flag = true; });
}

template <std::optional<std::uint32_t> sim::SimFaults::*Field, bool (*Check)(std::uint32_t)>
bool SetFaultNumber(CommandOptions& o, std::string_view text) {
  return Fault(o, [&](sim::SimFaults& f) {
    std::uint32_t value = 0;
    if (!ParseNumber(text, value) || !Check(value)) return false;
    f.*Field = value;
    return true;
  });
}

template <std::optional<std::uint32_t> sim::SimFaults::*Field>
bool SetFaultAddress(CommandOptions& o, std::string_view text) {
  return Fault(o, [&](sim::SimFaults& f) {
    std::uint32_t value = 0;
    if (!ParseAddress(text, value)) return false;
    f.*Field = value;
    return true;
  });
}

bool SetZeroAnswers(CommandOptions& o, std::string_view text) {
  return Fault(o, [&](sim::SimFaults& f) { return ParseNumber(text, f.zeroAnswers); });
}

bool SetInterruptAtPause(CommandOptions& o, std::string_view text) {
  return Fault(o, [&](sim::SimFaults& f) {
    f.interruptAtPause = std::string(text);
    return !text.empty();
  });
}

bool SetPause(CommandOptions& o, std::string_view text) {
  return Fault(o, [&](sim::SimFaults& f) {
    std::uint32_t ms = 0;
    if (!ParseNumber(text, ms)) return false;
    f.pause = std::chrono::milliseconds{ms};
    return true;
  });
}

// A setting of the simulated board's pacing, from 1 to most; any of them
// turns pacing on with a real board's times for the rest.
template <std::uint32_t Most, typename Set>
bool SetPacing(CommandOptions& o, std::string_view text, Set set) {
  return Into(SimBoard(o), [&](SimBoardOptions& board) {
    std::uint32_t value = 1;
    if (!text.empty() && (!ParseNumber(text, value) || value == 0 || value > Most)) return false;
    WireTimings timings = board.pacing.value_or(WireTimings{});
    set(timings, value);
    board.pacing = timings;
    return true;
  });
}

bool SetPaced(CommandOptions& o, std::string_view) {
  return SetPacing<UINT32_MAX>(o, {}, [](WireTimings&, std::uint32_t) {});
}
bool SetBaud(CommandOptions& o, std::string_view text) {
  return SetPacing<UINT32_MAX>(o, text, [](WireTimings& t, std::uint32_t n) { t.baud = n; });
}
bool SetLatency(CommandOptions& o, std::string_view text) {
  return SetPacing<255>(
      o, text, [](WireTimings& t, std::uint32_t n) { t.latency = std::chrono::milliseconds{n}; });
}
bool SetCodeWrite(CommandOptions& o, std::string_view text) {
  return SetPacing<UINT32_MAX>(o, text, [](WireTimings& t, std::uint32_t n) {
    t.codeFrameWrite = std::chrono::microseconds{n};
  });
}
bool SetEepromWrite(CommandOptions& o, std::string_view text) {
  return SetPacing<UINT32_MAX>(o, text, [](WireTimings& t, std::uint32_t n) {
    t.eepromByteWrite = std::chrono::microseconds{n};
  });
}

constexpr std::array Commands_{
    CommandSpec{Command::Write, "write", "FILE",
                "write an Intel HEX file into the board (or several boards)",
                "Writes the Intel HEX file FILE through the board's bootloader on PORT, or, "
                "without --port, on the port where the board is found. Several --port, or "
                "--all, write the file into each board at once. PORT 'sim' writes into a "
                "built-in simulated board and prints what it then holds. Ctrl+C cancels.",
                true},
    CommandSpec{Command::Inspect, "inspect", "FILE",
                "show what a write of a file would send, opening no port",
                "Shows what a write of FILE would send and every byte it would not send as "
                "written, and how long the write takes on the line. Opens no port.",
                true},
    CommandSpec{Command::Watch, "watch", "FILE", "write a file again whenever it changes",
                "Writes FILE whenever it changes, once it has stayed unchanged for the settle "
                "time, until Ctrl+C. A failed write does not end it.",
                true},
    CommandSpec{Command::Ports, "ports", "", "list the serial ports and mark the board's",
                "Lists the serial ports with their descriptions and hardware IDs and marks the "
                "one 'write' would choose. Opens no port.",
                true},
    CommandSpec{Command::Status, "status", "", "follow the loader window (Windows)",
                "Follows the loader window (Windows): prints when it starts and stops and each "
                "packet it publishes, until Ctrl+C.",
                true},
    CommandSpec{Command::Sim, "sim", "", "run a simulated board on a pseudo-terminal",
                "Runs a simulated board on a pseudo-terminal until interrupted; prints the "
                "terminal's path, and what the board holds when it stops.",
                true},
    CommandSpec{Command::UdevRule, "udev-rule", "",
                "print the udev rule for the board's port (Linux)",
                "Prints a udev rule that gives the board's port to the dialout group, binds the "
                "converter's driver and links /dev/zelvor-SERIAL (Linux).",
                true},
    CommandSpec{Command::Completion, "completion", "", "print the bash completion",
                "Prints the bash completion for zelvor (source it, or install it as "
                "/usr/share/bash-completion/completions/zelvor).",
                true},
    CommandSpec{Command::Version, "--version", "", "print the version", "Prints the version.",
                false},
    CommandSpec{Command::Help, "--help", "", "print this help, or with a command its own",
                "Prints this help.", false},
};

using enum OptionValue;
using enum ValueCompletion;

// clang-format off
constexpr std::array Options_{
    OptionSpec{.name = "--port", .value = Required, .valueName = "PORT", .commands = Writers,
               .help = "the board's port: COM5, /dev/ttyUSB0, ttyUSB0, rfc2217://HOST:PORT, "
                       "socket://HOST:PORT, or 'sim'",
               .needs = "a port name",
               .apply = AddPort, .repeatable = CommandBit(Command::Write), .completion = Port},
    OptionSpec{.name = "--all", .commands = CommandBit(Command::Write),
               .help = "every board that is found", .apply = SetAll},
    OptionSpec{.name = "--settle", .value = Required, .valueName = "MS",
               .commands = CommandBit(Command::Watch),
               .help = "how long FILE must stay unchanged before it is written, in milliseconds "
                       "(300; at most 60000)",
               .needs = "a whole number of milliseconds from 0 to 60000",
               .apply = SetSettle},
    OptionSpec{.name = "--strict", .commands = Writers,
               .help = "refuse a file with warnings: bytes a write would not send as written (the "
                       "configuration and ID words every build has are a note, not a warning)",
               .apply = SetWriteFlag<&WriteSettings::strict>},
    OptionSpec{.name = "--trace", .value = Attached, .valueName = "LOG", .commands = Writers,
               .help = "every byte each way, timed and annotated, on standard error, or into LOG "
                       "with --trace=LOG",
               .needs = "a file name",
               .apply = SetTrace, .completion = File},
    OptionSpec{.name = "--timeout", .value = Required, .valueName = "SECONDS", .commands = Writers,
               .help = "give up when the board has not answered the handshake within SECONDS "
                       "(without it the handshake waits)",
               .needs = "a number of seconds, more than 0 and at most 86400",
               .apply = SetTimeout},
    OptionSpec{.name = "--reset-command", .value = Required, .valueName = "CMD",
               .commands = Writers,
               .help = "after the reset pulse, reset the board by running CMD through the shell "
                       "(the board's port in ZELVOR_PORT) instead of waiting for Reset to be "
                       "pressed; the write fails if CMD does",
               .needs = "a command line",
               .apply = SetResetCommand},
    OptionSpec{.name = "--json",
               .commands = Writers | Of({Command::Inspect, Command::Ports, Command::Status}),
               .help = "JSON on standard output, for programs", .apply = SetJson},
    OptionSpec{.name = "--quiet", .commands = Writers,
               .help = "print only failures, warnings, \"Press Reset on the Zelvor Board\" and the "
                       "outcome",
               .apply = SetWriteFlag<&WriteSettings::quiet>},
    OptionSpec{.name = "--fetch", .value = Required, .valueName = "INDEX",
               .commands = CommandBit(Command::Status),
               .help = "print that entry of the loader's packet ring and end, instead of following",
               .needs = "a whole number, negative counting back from the newest",
               .apply = AddFetch, .repeatable = CommandBit(Command::Status)},
    OptionSpec{.name = "--link", .value = Required, .valueName = "PATH",
               .commands = CommandBit(Command::Sim),
               .help = "link PATH to the pseudo-terminal while the board runs",
               .needs = "a path",
               .apply = SetSimPath<&SimOptions::link>, .completion = File},
    OptionSpec{.name = "--dump", .value = Required, .valueName = "FILE",
               .commands = CommandBit(Command::Sim),
               .help = "write what the board holds to FILE as Intel HEX when it stops",
               .needs = "a file name",
               .apply = SetSimPath<&SimOptions::dump>, .completion = File},

    OptionSpec{.name = "--never-answer", .commands = BoardServers,
               .help = "answers nothing, not even the handshake",
               .apply = SetFaultFlag<&sim::SimFaults::neverAnswer>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--bad-handshake", .commands = BoardServers,
               .help = "answers the handshake, then not with 'K'",
               .apply = SetFaultFlag<&sim::SimFaults::badHandshake>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--refuse-code", .value = Required, .valueName = "ADDR",
               .commands = BoardServers, .help = "refuses the code frame starting at ADDR (hexadecimal)",
               .needs = "a hexadecimal address",
               .apply = SetFaultAddress<&sim::SimFaults::refuseCodeAt>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--refuse-eeprom", .value = Required, .valueName = "OFF",
               .commands = BoardServers, .help = "refuses the EEPROM frame for offset OFF (hexadecimal)",
               .needs = "a hexadecimal offset",
               .apply = SetFaultAddress<&sim::SimFaults::refuseEepromAt>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--silent-after", .value = Required, .valueName = "N",
               .commands = BoardServers, .help = "stops answering after N accepted frames",
               .needs = "a whole number",
               .apply = SetFaultNumber<&sim::SimFaults::silentAfterFrames, Any>,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--zero-answers", .value = Required, .valueName = "N",
               .commands = BoardServers, .help = "answers the first N handshakes with 0x00",
               .needs = "a whole number",
               .apply = SetZeroAnswers, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--vanish-in-frame", .value = Required, .valueName = "K",
               .commands = BoardServers,
               .help = "hangs up the line halfway through frame K (from 1, code and EEPROM frames "
                       "alike)",
               .needs = "a whole number from 1",
               .apply = SetFaultNumber<&sim::SimFaults::vanishInFrame, Positive>,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--pause-after", .value = Required, .valueName = "N",
               .commands = BoardServers,
               .help = "holds back the answer to the Nth accepted frame (on a pseudo-terminal) and "
                       "says so on standard error",
               .needs = "a whole number from 1",
               .apply = SetFaultNumber<&sim::SimFaults::pauseAfterFrames, Positive>,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--pause", .value = Required, .valueName = "MS", .commands = BoardServers,
               .help = "how long that answer is held (150)", .needs = "a whole number of milliseconds",
               .apply = SetPause,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--interrupt-at-pause", .value = Required, .valueName = "FILE",
               .commands = BoardServers,
               .help = "when it holds that answer, interrupts (as Ctrl+C does) the process whose "
                       "ID FILE holds",
               .needs = "a file name",
               .apply = SetInterruptAtPause, .group = OptionGroup::BoardFault},

    OptionSpec{.name = "--paced", .commands = BoardServers,
               .help = "115200 baud, 10 bits a byte, 6000 us to program a code frame, 4000 us an "
                       "EEPROM byte, 16 ms converter latency",
               .apply = SetPaced, .group = OptionGroup::Pacing},
    OptionSpec{.name = "--baud", .value = Required, .valueName = "N", .commands = BoardServers,
               .help = "the line's speed", .needs = "a whole number from 1",
               .apply = SetBaud, .group = OptionGroup::Pacing},
    OptionSpec{.name = "--latency", .value = Required, .valueName = "MS", .commands = BoardServers,
               .help = "the USB-serial converter's latency timer (1 to 255)", .needs = "a whole number of milliseconds from 1 to 255",
               .apply = SetLatency,
               .group = OptionGroup::Pacing},
    OptionSpec{.name = "--code-write", .value = Required, .valueName = "US",
               .commands = BoardServers, .help = "programming time of a code frame",
               .needs = "a whole number of microseconds from 1",
               .apply = SetCodeWrite, .group = OptionGroup::Pacing},
    OptionSpec{.name = "--eeprom-write", .value = Required, .valueName = "US",
               .commands = BoardServers, .help = "programming time of an EEPROM byte",
               .needs = "a whole number of microseconds from 1",
               .apply = SetEepromWrite, .group = OptionGroup::Pacing},
};
// clang-format on

CommandOptions DefaultOptions(Command command) {
  switch (command) {
    case Command::Write:
      return WriteOptions{};
    case Command::Inspect:
      return InspectOptions{};
    case Command::Watch:
      return WatchOptions{};
    case Command::Ports:
      return PortsOptions{};
    case Command::Status:
      return StatusOptions{};
    case Command::Sim:
      return SimOptions{};
    case Command::UdevRule:
      return UdevRuleOptions{};
    case Command::Completion:
      return CompletionOptions{};
    case Command::Version:
      return VersionOptions{};
    case Command::Help:
      return HelpOptions{};
  }
  return HelpOptions{};
}

const CommandSpec* FindCommand(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const CommandSpec& command : Commands_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : Options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// What makes sense only together, once every argument is in.
std::optional<std::string> CheckWrite(const WriteSettings& write) {
  if (write.sim.Given() && !write.OnSimulatedBoard()) {
    return "board faults and pacing only apply to a single --port sim";
  }
  return std::nullopt;
}

std::optional<std::string> Check(const CommandOptions& options) {
  if (const auto* write = std::get_if<WriteOptions>(&options)) {
    if (auto error = CheckWrite(write->write)) return error;
    const auto& ports = write->write.ports;
    if (write->all && !ports.empty()) return "--all and --port exclude each other";
    if (ports.size() > 1) {
      for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i] == SimPortName) return "--port sim names one board alone";
        if (std::find(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(i), ports[i]) !=
            ports.begin() + static_cast<std::ptrdiff_t>(i)) {
          return "--port " + ports[i] + " is given twice";
        }
      }
    }
  }
  if (const auto* watch = std::get_if<WatchOptions>(&options)) {
    if (auto error = CheckWrite(watch->write)) return error;
    if (watch->write.ports.size() > 1) return "watch writes one board: give --port once";
  }
  return std::nullopt;
}

bool Takes(const OptionSpec& option, Command command) {
  return (option.commands & CommandBit(command)) != 0;
}

}  // namespace

std::span<const CommandSpec> CommandTable() { return Commands_; }
std::span<const OptionSpec> OptionTable() { return Options_; }

namespace {

// How many single-character edits (insert, delete, change, swap of two
// neighbours) turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The nearest of names to typed, when it is near enough to be a slip of the
// fingers (or typed is the start of just one of them).
std::optional<std::string_view> NearMiss(std::string_view typed,
                                         const std::vector<std::string_view>& names) {
  std::optional<std::string_view> best;
  std::size_t bestDistance = typed.size() <= 4 ? 1 : 2;
  for (const std::string_view name : names) {
    const std::size_t distance = EditDistance(typed, name);
    if (distance <= bestDistance && (!best || distance < bestDistance)) {
      best = name;
      bestDistance = distance;
    }
  }
  if (best) return best;
  std::vector<std::string_view> starting;
  for (const std::string_view name : names) {
    if (typed.size() >= 3 && name.starts_with(typed)) starting.push_back(name);
  }
  if (starting.size() == 1) return starting.front();
  return std::nullopt;
}

std::string DidYouMean(std::optional<std::string_view> near) {
  return near ? " (did you mean " + std::string(*near) + "?)" : "";
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string NeedsText(const OptionSpec& option) {
  return option.needs.empty() ? std::string(option.valueName) : std::string(option.needs);
}

// Why arg, which is no option of command, was refused.
std::string UnknownOption(const CommandSpec& command, std::string_view name) {
  if (const OptionSpec* other = FindOption(name)) {
    std::vector<std::string> takers;
    for (const CommandSpec& c : Commands_) {
      if (c.listed && Takes(*other, c.id)) takers.emplace_back(c.name);
    }
    std::string who;
    for (std::size_t i = 0; i < takers.size(); ++i) {
      who += (i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ") + takers[i];
    }
    return std::string(command.name) + " takes no " + std::string(name) + " (" + who + " " +
           (takers.size() == 1 ? "does" : "do") + ")";
  }
  std::vector<std::string_view> names{"--help"};
  for (const OptionSpec& option : Options_) {
    if (Takes(option, command.id)) names.push_back(option.name);
  }
  return "unknown option " + Quoted(name) + DidYouMean(NearMiss(name, names));
}

}  // namespace

std::variant<CommandOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError{"no command given", ""};
  const CommandSpec* command = FindCommand(args[0]);
  if (command == nullptr) {
    std::vector<std::string_view> names;
    for (const CommandSpec& c : Commands_) names.push_back(c.name);
    return UsageError{"unknown command " + Quoted(args[0]) + DidYouMean(NearMiss(args[0], names)),
                      ""};
  }
  // The help of a listed command is its own; --version and --help have none.
  const std::string helpOf = command->listed ? std::string(command->name) : "";
  const auto error = [&](std::string message) -> UsageError {
    return {std::move(message), helpOf};
  };
  CommandOptions options = DefaultOptions(command->id);
  bool operandGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (looksLikeOption && (arg == "--help" || arg == "-h")) return HelpOptions{helpOf};
    if (looksLikeOption && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!looksLikeOption) {
      if (command->operand.empty() || operandGiven) {
        return error("unexpected argument " + Quoted(arg));
      }
      // An empty argument is a file name too, one that no write can read.
      *Member(options, [](auto& c) { return FileOf(c); }) = arg;
      operandGiven = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionSpec* option = FindOption(name);
    if (option == nullptr || !Takes(*option, command->id)) {
      return error(UnknownOption(*command, name));
    }
    const std::string optionName(option->name);
    std::string_view value;
    if (option->value == OptionValue::None) {
      if (attached) return error(optionName + " takes no value");
    } else if (attached) {
      value = *attached;
    } else if (option->value == OptionValue::Required) {
      if (i + 1 >= args.size()) {
        return error(optionName + " needs " + std::string(option->valueName) + ": " +
                     NeedsText(*option));
      }
      value = args[++i];
    }
    // An attached value that is empty names no file.
    if ((attached && attached->empty()) || !option->apply(options, value)) {
      return error(optionName + " needs " + NeedsText(*option) + ", not " + Quoted(value));
    }
  }
  if (!command->operand.empty() && !operandGiven) {
    return error(std::string(command->name) + " needs the HEX file");
  }
  if (auto problem = Check(options)) return error(*problem);
  return options;
}

std::string UsageHint(const UsageError& error) {
  if (error.command.empty()) return "See 'zelvor --help' for the commands.";
  return "See 'zelvor " + error.command + " --help' for its options.";
}

namespace {

constexpr std::size_t HelpWidth = 79;

// text wrapped at HelpWidth, each line indented by indent; the first line
// continues whatever the caller has written, which took `used` columns.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t used) {
  std::string out;
  std::size_t column = used;
  bool lineEmpty = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == text.npos ? std::string_view() : text.substr(space + 1);
    if (!lineEmpty && column + 1 + word.size() > HelpWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out + '\n';
}

std::string Synopsis(const OptionSpec& option) {
  std::string text(option.name);
  if (option.value == OptionValue::Required) text += " " + std::string(option.valueName);
  if (option.value == OptionValue::Attached) text += "[=" + std::string(option.valueName) + "]";
  return text;
}

std::string CommandSynopsis(const CommandSpec& command) {
  const std::string head = "  zelvor " + std::string(command.name);
  std::vector<std::string> items;
  if (!command.operand.empty()) items.emplace_back(command.operand);
  bool faults = false;
  bool pacing = false;
  for (const OptionSpec& option : Options_) {
    if (!Takes(option, command.id)) continue;
    faults = faults || option.group == OptionGroup::BoardFault;
    pacing = pacing || option.group == OptionGroup::Pacing;
    if (option.group != OptionGroup::Command) continue;
    items.push_back("[" + Synopsis(option) + "]" +
                    ((option.repeatable & CommandBit(command.id)) != 0 ? "..." : ""));
  }
  if (faults) items.emplace_back("[board faults]");
  if (pacing) items.emplace_back("[pacing]");
  std::string line = head;
  std::string out;
  const std::size_t indent = head.size() + 1;
  for (const std::string& item : items) {
    if (line.size() > indent && line.size() + 1 + item.size() > HelpWidth) {
      out += line + '\n';
      line = std::string(indent - 1, ' ');
    }
    line += ' ' + item;
  }
  return out + line + '\n';
}

// The options of a group, or of a command's own, each with its help.
std::string OptionLines(const std::vector<const OptionSpec*>& options, std::size_t indent) {
  std::size_t width = 0;
  for (const OptionSpec* option : options) width = std::max(width, Synopsis(*option).size());
  std::string out;
  for (const OptionSpec* option : options) {
    std::string line = std::string(indent, ' ') + Synopsis(*option);
    line.append(width + 2 - Synopsis(*option).size(), ' ');
    out += line + Wrapped(option->help, indent + width + 2, line.size());
  }
  return out;
}

std::vector<const OptionSpec*> GroupOptions(OptionGroup group) {
  std::vector<const OptionSpec*> options;
  for (const OptionSpec& option : Options_) {
    if (option.group == group) options.push_back(&option);
  }
  return options;
}

}  // namespace

namespace {

std::string ExitStatusLines() {
  std::string out = "exit status:\n";
  for (const ExitStatusRow& row : ExitStatusTable()) {
    out += "  " + std::to_string(ExitCode(row.status)) + "  " + std::string(row.meaning) + "\n";
  }
  return out + "  " + Wrapped(ManyBoardsExitNote, 2, 2);
}

constexpr std::string_view Environment =
    "environment: NO_COLOR, set and not empty, turns colours off.\n";

std::string ToolUsage() {
  std::string out = "usage: zelvor COMMAND [OPTION]... [FILE]\ncommands:\n";
  std::size_t width = 0;
  for (const CommandSpec& command : Commands_) width = std::max(width, command.name.size());
  for (const CommandSpec& command : Commands_) {
    std::string line = "  " + std::string(command.name);
    line.append(width + 2 - command.name.size(), ' ');
    out += line + Wrapped(command.summary, width + 4, line.size());
  }
  out += "Run 'zelvor COMMAND --help' for a command's options.\n";
  return out + ExitStatusLines() + std::string(Environment);
}

std::string CommandUsage(const CommandSpec& command) {
  std::string out = "usage:\n" + CommandSynopsis(command);
  out += "      " + Wrapped(command.description, 6, 6);
  std::vector<const OptionSpec*> own;
  bool faults = false;
  bool pacing = false;
  for (const OptionSpec& option : Options_) {
    if (!Takes(option, command.id)) continue;
    faults = faults || option.group == OptionGroup::BoardFault;
    pacing = pacing || option.group == OptionGroup::Pacing;
    if (option.group == OptionGroup::Command) own.push_back(&option);
  }
  if (!own.empty()) out += "options:\n" + OptionLines(own, 2);
  if (faults) {
    out += command.id == Command::Sim ? "board faults:\n" : "board faults (with --port sim):\n";
    out += OptionLines(GroupOptions(OptionGroup::BoardFault), 2);
  }
  if (pacing) {
    out += "pacing (any of these makes the simulated board keep a real board's times):\n";
    out += OptionLines(GroupOptions(OptionGroup::Pacing), 2);
  }
  return out + ExitStatusLines() + std::string(Environment);
}

}  // namespace

std::string UsageText(std::string_view command) {
  for (const CommandSpec& spec : Commands_) {
    if (spec.listed && spec.name == command) return CommandUsage(spec);
  }
  return ToolUsage();
}

namespace {

// The completion's own shell functions; the tables fill in the words.
constexpr std::string_view CompletionHead =
    R"(# bash completion for zelvor                                 -*- shell-script -*-
# Made by 'zelvor completion' from the tool's own tables of commands and options.

# Ports a write can go to: the USB serial ports there are, the links the udev
# rule makes, and the built-in simulated board.
_zelvor_ports() {
  local port
  for port in /dev/ttyUSB* /dev/ttyACM* /dev/zelvor-*; do
    [ -e "$port" ] && printf '%s\n' "$port"
  done
  printf 'sim\n'
}

# compgen -f, keeping only folders and names ending in .hex (any case) when $2
# is "hex".
_zelvor_files() {
  local cur=$1 only=$2 name
  compopt -o filenames 2>/dev/null
  while IFS= read -r name; do
    if [ "$only" != hex ] || [ -d "$name" ] || [[ ${name,,} == *.hex ]]; then
      COMPREPLY+=("$name")
    fi
  done < <(compgen -f -- "$cur")
}

_zelvor() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command=${COMP_WORDS[1]}
  COMPREPLY=()

  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "@COMMANDS@" -- "$cur")
    return
  fi

  # An attached value (--trace=LOG): bash splits the word at '=' unless
  # COMP_WORDBREAKS lacks one.
  local attached=""
  if [ "$prev" = "=" ]; then
    attached=${COMP_WORDS[COMP_CWORD - 2]}
  elif [ "$cur" = "=" ]; then
    attached=$prev
    cur=""
  elif [[ $cur == --*=* ]]; then
    attached=${cur%%=*}
    cur=${cur#*=}
  fi
  if [ -n "$attached" ]; then
    case $attached in
@ATTACHED@
    esac
    if [[ ${COMP_WORDS[COMP_CWORD]} == --*=* ]]; then
      local i
      for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="$attached=${COMPREPLY[i]}"; done
    fi
    return
  fi

  case $prev in
@VALUES@
  esac

  local options="" takesFile=""
  case $command in
@COMMAND_OPTIONS@
    *) return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    if [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
  elif [ -n "$takesFile" ]; then
    _zelvor_files "$cur" hex
  fi
}

complete -F _zelvor zelvor
)";

std::string Joined(const std::vector<std::string>& words, std::string_view between) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += between;
    out += word;
  }
  return out;
}

void Replace(std::string& text, std::string_view placeholder, const std::string& with) {
  text.replace(text.find(placeholder), placeholder.size(), with);
}

std::string CompletionAction(ValueCompletion completion) {
  switch (completion) {
    case ValueCompletion::Port:
      return "mapfile -t COMPREPLY < <(compgen -W \"$(_zelvor_ports)\" -- \"$cur\")";
    case ValueCompletion::File:
      return "_zelvor_files \"$cur\" any";
    case ValueCompletion::Nothing:
      break;
  }
  return ":";
}

}  // namespace

std::string BashCompletion() {
  std::string script(CompletionHead);
  std::vector<std::string> commands;
  for (const CommandSpec& command : Commands_) commands.emplace_back(command.name);
  Replace(script, "@COMMANDS@", Joined(commands, " "));

  std::string attached;
  std::string values;
  for (const ValueCompletion completion :
       {ValueCompletion::Port, ValueCompletion::File, ValueCompletion::Nothing}) {
    std::vector<std::string> takingValue;
    std::vector<std::string> takingAttached;
    for (const OptionSpec& option : Options_) {
      if (option.completion != completion) continue;
      if (option.value == OptionValue::Required) takingValue.emplace_back(option.name);
      if (option.value == OptionValue::Attached) takingAttached.emplace_back(option.name);
    }
    const std::string action = CompletionAction(completion);
    if (!takingValue.empty()) {
      values +=
          "    " + Joined(takingValue, " | ") + ")\n      " + action + "\n      return\n      ;;\n";
    }
    if (!takingAttached.empty()) {
      attached += "      " + Joined(takingAttached, " | ") + ") " + action + " ;;\n";
    }
  }
  if (!attached.empty()) attached.pop_back();
  if (!values.empty()) values.pop_back();
  Replace(script, "@ATTACHED@", attached);
  Replace(script, "@VALUES@", values);

  std::string perCommand;
  for (const CommandSpec& command : Commands_) {
    if (!command.listed) continue;
    std::vector<std::string> words;
    for (const OptionSpec& option : Options_) {
      if (!Takes(option, command.id)) continue;
      words.emplace_back(option.name);
      if (option.value == OptionValue::Attached) words.push_back(std::string(option.name) + "=");
    }
    perCommand += "    " + std::string(command.name) + ")\n      options=\"" + Joined(words, " ") +
                  "\"\n" + (command.operand.empty() ? "" : "      takesFile=1\n") + "      ;;\n";
  }
  perCommand.pop_back();
  Replace(script, "@COMMAND_OPTIONS@", perCommand);
  return script;
}

}  // namespace zelvor::cli
