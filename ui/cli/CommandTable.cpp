#include "ui/cli/CommandTable.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <initializer_list>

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

bool ParseNumber(std::string_view text, std::uint32_t& value) {
  try {
    const std::string whole(text);
    std::size_t used = 0;
    const unsigned long parsed = std::stoul(whole, &used, 0);
    if (used != whole.size() || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A ring index as a client may ask for it: any signed 32-bit number.
bool ParseIndex(std::string_view text, std::int32_t& value) {
  try {
    const std::string whole(text);
    std::size_t used = 0;
    const long long parsed = std::stoll(whole, &used, 0);
    if (used != whole.size() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Seconds as a decimal number, more than 0 and at most a day.
bool ParseSeconds(std::string_view text, std::chrono::milliseconds& value) {
  try {
    const std::string whole(text);
    std::size_t used = 0;
    const double seconds = std::stod(whole, &used);
    if (used != whole.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
      return false;
    }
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
                "Writes the Intel HEX file FILE through the board's bootloader on PORT, or, "
                "without --port, on the port where the board is found. Several --port, or "
                "--all, write the file into each board at once. PORT 'sim' writes into a "
                "built-in simulated board and prints what it then holds. Ctrl+C cancels.",
                true},
    CommandSpec{Command::Inspect, "inspect", "FILE",
                "Shows what a write of FILE would send and every byte it would not send as "
                "written, and how long the write takes on the line. Opens no port.",
                true},
    CommandSpec{Command::Watch, "watch", "FILE",
                "Writes FILE whenever it changes, once it has stayed unchanged for the settle "
                "time, until Ctrl+C. A failed write does not end it.",
                true},
    CommandSpec{Command::Ports, "ports", "",
                "Lists the serial ports with their descriptions and hardware IDs and marks the "
                "one 'write' would choose. Opens no port.",
                true},
    CommandSpec{Command::Status, "status", "",
                "Follows the loader window (Windows): prints when it starts and stops and each "
                "packet it publishes, until Ctrl+C.",
                true},
    CommandSpec{Command::Sim, "sim", "",
                "Runs a simulated board on a pseudo-terminal until interrupted; prints the "
                "terminal's path, and what the board holds when it stops.",
                true},
    CommandSpec{Command::UdevRule, "udev-rule", "",
                "Prints a udev rule that gives the board's port to the dialout group, binds the "
                "converter's driver and links /dev/zelvor-SERIAL (Linux).",
                true},
    CommandSpec{Command::Completion, "completion", "",
                "Prints the bash completion for zelvor (source it, or install it as "
                "/usr/share/bash-completion/completions/zelvor).",
                true},
    CommandSpec{Command::Version, "--version", "", "Prints the version.", false},
    CommandSpec{Command::Help, "--help", "", "Prints this help.", false},
};

using enum OptionValue;
using enum ValueCompletion;

// clang-format off
constexpr std::array Options_{
    OptionSpec{.name = "--port", .value = Required, .valueName = "PORT", .commands = Writers,
               .help = "the board's port: COM5, /dev/ttyUSB0, ttyUSB0, or 'sim'",
               .apply = AddPort, .repeatable = CommandBit(Command::Write), .completion = Port},
    OptionSpec{.name = "--all", .commands = CommandBit(Command::Write),
               .help = "every board that is found", .apply = SetAll},
    OptionSpec{.name = "--settle", .value = Required, .valueName = "MS",
               .commands = CommandBit(Command::Watch),
               .help = "how long FILE must stay unchanged before it is written, in milliseconds "
                       "(300; at most 60000)",
               .apply = SetSettle},
    OptionSpec{.name = "--strict", .commands = Writers,
               .help = "refuse a file with warnings: bytes a write would not send as written (the "
                       "configuration and ID words every build has are a note, not a warning)",
               .apply = SetWriteFlag<&WriteSettings::strict>},
    OptionSpec{.name = "--trace", .value = Attached, .valueName = "LOG", .commands = Writers,
               .help = "every byte each way, timed and annotated, on standard error, or into LOG "
                       "with --trace=LOG",
               .apply = SetTrace, .completion = File},
    OptionSpec{.name = "--timeout", .value = Required, .valueName = "SECONDS", .commands = Writers,
               .help = "give up when the board has not answered the handshake within SECONDS "
                       "(without it the handshake waits)",
               .apply = SetTimeout},
    OptionSpec{.name = "--reset-command", .value = Required, .valueName = "CMD",
               .commands = Writers,
               .help = "after the reset pulse, reset the board by running CMD through the shell "
                       "(the board's port in ZELVOR_PORT) instead of waiting for Reset to be "
                       "pressed; the write fails if CMD does",
               .apply = SetResetCommand},
    OptionSpec{.name = "--json",
               .commands = Writers | Of({Command::Inspect, Command::Ports, Command::Status}),
               .help = "JSON on standard output, for programs", .apply = SetJson},
    OptionSpec{.name = "--quiet", .commands = Writers,
               .help = "print failures, warnings and the outcome only",
               .apply = SetWriteFlag<&WriteSettings::quiet>},
    OptionSpec{.name = "--fetch", .value = Required, .valueName = "INDEX",
               .commands = CommandBit(Command::Status),
               .help = "print that entry of the loader's packet ring and end, instead of following",
               .apply = AddFetch, .repeatable = CommandBit(Command::Status)},
    OptionSpec{.name = "--link", .value = Required, .valueName = "PATH",
               .commands = CommandBit(Command::Sim),
               .help = "link PATH to the pseudo-terminal while the board runs",
               .apply = SetSimPath<&SimOptions::link>, .completion = File},
    OptionSpec{.name = "--dump", .value = Required, .valueName = "FILE",
               .commands = CommandBit(Command::Sim),
               .help = "write what the board holds to FILE as Intel HEX when it stops",
               .apply = SetSimPath<&SimOptions::dump>, .completion = File},

    OptionSpec{.name = "--never-answer", .commands = BoardServers,
               .help = "answers nothing, not even the handshake",
               .apply = SetFaultFlag<&sim::SimFaults::neverAnswer>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--bad-handshake", .commands = BoardServers,
               .help = "answers the handshake, then not with 'K'",
               .apply = SetFaultFlag<&sim::SimFaults::badHandshake>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--refuse-code", .value = Required, .valueName = "ADDR",
               .commands = BoardServers, .help = "refuses the code frame starting at ADDR",
               .apply = SetFaultNumber<&sim::SimFaults::refuseCodeAt, Any>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--refuse-eeprom", .value = Required, .valueName = "OFF",
               .commands = BoardServers, .help = "refuses the EEPROM frame for offset OFF",
               .apply = SetFaultNumber<&sim::SimFaults::refuseEepromAt, Any>, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--silent-after", .value = Required, .valueName = "N",
               .commands = BoardServers, .help = "stops answering after N accepted frames",
               .apply = SetFaultNumber<&sim::SimFaults::silentAfterFrames, Any>,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--zero-answers", .value = Required, .valueName = "N",
               .commands = BoardServers, .help = "answers the first N handshakes with 0x00",
               .apply = SetZeroAnswers, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--vanish-in-frame", .value = Required, .valueName = "K",
               .commands = BoardServers,
               .help = "hangs up the line halfway through frame K (from 1, code and EEPROM frames "
                       "alike)",
               .apply = SetFaultNumber<&sim::SimFaults::vanishInFrame, Positive>,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--pause-after", .value = Required, .valueName = "N",
               .commands = BoardServers,
               .help = "holds back the answer to the Nth accepted frame (on a pseudo-terminal) and "
                       "says so on standard error",
               .apply = SetFaultNumber<&sim::SimFaults::pauseAfterFrames, Positive>,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--pause", .value = Required, .valueName = "MS", .commands = BoardServers,
               .help = "how long that answer is held (150)", .apply = SetPause,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--interrupt-at-pause", .value = Required, .valueName = "FILE",
               .commands = BoardServers,
               .help = "when it holds that answer, interrupts (as Ctrl+C does) the process whose "
                       "ID FILE holds",
               .apply = SetInterruptAtPause, .group = OptionGroup::BoardFault},

    OptionSpec{.name = "--paced", .commands = BoardServers,
               .help = "115200 baud, 10 bits a byte, 6000 us to program a code frame, 4000 us an "
                       "EEPROM byte, 16 ms converter latency",
               .apply = SetPaced, .group = OptionGroup::Pacing},
    OptionSpec{.name = "--baud", .value = Required, .valueName = "N", .commands = BoardServers,
               .help = "the line's speed", .apply = SetBaud, .group = OptionGroup::Pacing},
    OptionSpec{.name = "--latency", .value = Required, .valueName = "MS", .commands = BoardServers,
               .help = "the USB-serial converter's latency timer (1 to 255)", .apply = SetLatency,
               .group = OptionGroup::Pacing},
    OptionSpec{.name = "--code-write", .value = Required, .valueName = "US",
               .commands = BoardServers, .help = "programming time of a code frame",
               .apply = SetCodeWrite, .group = OptionGroup::Pacing},
    OptionSpec{.name = "--eeprom-write", .value = Required, .valueName = "US",
               .commands = BoardServers, .help = "programming time of an EEPROM byte",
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

std::variant<CommandOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError{"no command given"};
  const CommandSpec* command = FindCommand(args[0]);
  if (command == nullptr) return UsageError{"unknown command '" + args[0] + "'"};
  CommandOptions options = DefaultOptions(command->id);
  bool operandGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return HelpOptions{};
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionSpec* option = FindOption(name);
    if (option != nullptr && Takes(*option, command->id)) {
      std::string_view value;
      if (option->value == OptionValue::Required) {
        if (attached || i + 1 >= args.size()) {
          return UsageError{"option " + arg + " needs a valid value"};
        }
        value = args[++i];
      } else if (attached) {
        // An attached value that is empty names no file.
        if (option->value != OptionValue::Attached || attached->empty()) {
          return UsageError{"option " + arg + " needs a valid value"};
        }
        value = *attached;
      }
      if (!option->apply(options, value)) {
        return UsageError{"option " + std::string(option->name) + " needs a valid value"};
      }
      continue;
    }
    if (!command->operand.empty() && !operandGiven && (arg.empty() || arg[0] != '-')) {
      // An empty argument is a file name too, one that no write can read.
      *Member(options, [](auto& c) { return FileOf(c); }) = arg;
      operandGiven = true;
      continue;
    }
    return UsageError{"unexpected argument '" + arg + "'"};
  }
  if (!command->operand.empty() && !operandGiven) {
    return UsageError{std::string(command->name) + " needs the HEX file"};
  }
  if (auto error = Check(options)) return UsageError{*error};
  return options;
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

std::string UsageText() {
  std::string out = "usage:\n";
  for (const CommandSpec& command : Commands_) {
    if (!command.listed) continue;
    out += CommandSynopsis(command);
    out += "      " + Wrapped(command.description, 6, 6);
    std::vector<const OptionSpec*> own;
    for (const OptionSpec& option : Options_) {
      if (Takes(option, command.id) && option.group == OptionGroup::Command) own.push_back(&option);
    }
    out += OptionLines(own, 6);
  }
  out += "  zelvor --version | --help\n";
  out += "board faults (write and watch with --port sim, and sim):\n";
  out += OptionLines(GroupOptions(OptionGroup::BoardFault), 2);
  out += "pacing (any of these makes the simulated board keep a real board's times):\n";
  out += OptionLines(GroupOptions(OptionGroup::Pacing), 2);
  out +=
      "exit status:\n"
      "  0  written (or the command did what it was asked)\n"
      "  1  another failure\n"
      "  2  usage error\n"
      "  3  file problem: missing, unreadable, malformed, or refused by --strict\n"
      "  4  port problem: the port cannot be opened or set up\n"
      "  5  board not found, no answer within --timeout, not a handshake answer, or the\n"
      "     --reset-command failed\n"
      "  6  a frame refused, or the board stopped answering during the transfer\n"
      "  7  cancelled (Ctrl+C)\n"
      "  With several boards: 0 when every board was written, else the status of\n"
      "  the first board, in the order given, that was not.\n"
      "environment: NO_COLOR, set and not empty, turns colours off.\n";
  return out;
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
