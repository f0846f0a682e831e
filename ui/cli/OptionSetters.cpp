/*
 * Checks the value of each command-line option and stores it in the options of the command being
 * parsed. That command is whichever alternative the CommandOptions variant holds, so it must be
 * chosen before a setter runs. Small templates look for the wanted member in that alternative and
 * give a null pointer where there is none, which Into turns into false. Most setters are thin
 * wrappers over a few shared shapes for flags, numbers, addresses, faults and pacing. A caller
 * cannot tell from the false alone whether the value or the command was at fault.
 */
#include "ui/cli/OptionSetters.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace zelvor::cli {

namespace {

// Where an option's value goes in each command's options; nullptr for a
// command that has no such thing.
template <typename T>
WriteSettings* WriteOf(T& o) {
  // The test depends on T, so a type without the member takes the other branch instead of failing
  // to compile. WriteOptions and WatchOptions have it.
  if constexpr (requires { o.write; }) {
    return &o.write;
  } else {
    return nullptr;
  }
}
template <typename T>
SimBoardOptions* SimBoardOf(T& o) {
  // The nested member serves write and watch, the direct one SimOptions, so the fault and pacing
  // setters work for all three.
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
  // Reaches write and watch through their shared settings, and inspect, ports and status directly.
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
  // Lets change assume that its target exists. Its own result is passed on, so a value it refuses
  // also ends in false.
  if (target == nullptr) return false;
  return change(*target);
}

// Of the options of whichever command is being parsed.
template <typename Get>
auto Member(CommandOptions& options, Get get) {
  // std::visit needs the same return type for every alternative, which is why the lookups above
  // return a typed pointer even where they have nothing to point to. The pointer leads into
  // options itself and lasts only while the variant keeps its alternative.
  return std::visit([&](auto& o) { return get(o); }, options);
}

WriteSettings* Write(CommandOptions& o) {
  return Member(o, [](auto& c) { return WriteOf(c); });
}
SimBoardOptions* SimBoard(CommandOptions& o) {
  return Member(o, [](auto& c) { return SimBoardOf(c); });
}

bool AllDigits(std::string_view text, bool hex) {
  // Empty text is refused here, so the parsers below need no test of their own for it.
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
  // Digits alone do not make a number fit: 4294967295 is taken, while 4294967296 gives a range
  // error and is refused.
  return error == std::errc() && at == end;
}

// An address is hexadecimal, as the board's own listings write it, with or
// without 0x.
bool ParseAddress(std::string_view text, std::uint32_t& value) {
  // std::from_chars does not accept the prefix in base 16, so it has to go first. Both 0x1F and 1F
  // give 31, and 10 gives 16; a bare 0x leaves nothing and is refused.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (!AllDigits(text, true)) return false;
  const auto end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, 16);
  return error == std::errc() && at == end;
}

// A ring index as a client may ask for it: any signed 32-bit number, decimal.
bool ParseIndex(std::string_view text, std::int32_t& value) {
  // Only one leading minus is set aside for the check, so "-" and "--5" fail. The conversion below
  // still gets the whole text with its sign, which lets -2147483648 through but not 2147483648.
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
  // Digits are required on both sides of a point: "5." and ".5" are refused, and so is "1.2.3",
  // whose fraction would be "2.3".
  if (!AllDigits(whole, false) || (point != text.npos && !AllDigits(fraction, false))) {
    return false;
  }
  try {
    const double seconds = std::stod(std::string(text));
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > MostSeconds) return false;
    // Rounding up keeps a tiny but positive time from becoming zero: 0.0004 seconds is 0.4 ms and
    // is stored as 1 ms, while 0.5 gives 500 ms.
    value = std::chrono::milliseconds{static_cast<long long>(std::ceil(seconds * 1000))};
    return true;
  } catch (const std::exception&) {
    // std::stod throws when a long row of digits exceeds the range of a double, and that counts as
    // an invalid value too.
    return false;
  }
}

// The shapes most setters share: a flag, a path, a fault, a pacing setting.

template <bool WriteSettings::*Flag>
bool SetWriteFlag(CommandOptions& o, std::string_view) {
  // The assignment yields true, which doubles as the setter's success. The same idiom serves the
  // fault flags and SetJson.
  return Into(Write(o), [](WriteSettings& w) { return w.*Flag = true; });
}

template <std::optional<std::string> SimOptions::*Path>
bool SetSimPath(CommandOptions& o, std::string_view path) {
  // Only the sim command has these paths; write and watch hold simulated board settings but no
  // SimOptions.
  auto* sim = std::get_if<SimOptions>(&o);
  if (sim != nullptr) sim->*Path = std::string(path);
  return sim != nullptr;
}

// A fault of the simulated board, given on the command line.
template <typename Set>
bool Fault(CommandOptions& o, Set set) {
  return Into(SimBoard(o), [&](SimBoardOptions& board) {
    // faultsGiven is set only once a fault has been accepted, since SimBoardOptions::Given relies
    // on it.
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
    // Parsing into a local leaves the field as it was when the number is refused. Check is where
    // options differ: with Positive a 0 is refused, with Any it is valid.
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

// A setting of the simulated board's pacing, from 1 to most; any of them
// turns pacing on with a real board's times for the rest.
template <std::uint32_t Most, typename Set>
bool SetPacing(CommandOptions& o, std::string_view text, Set set) {
  return Into(SimBoard(o), [&](SimBoardOptions& board) {
    std::uint32_t value = 1;
    // Empty text skips parsing and the range check, which is how SetPaced turns pacing on without
    // a number.
    if (!text.empty() && (!ParseNumber(text, value) || value == 0 || value > Most)) return false;
    // Starts from the pacing already given, so options add up in any order: a baud rate followed
    // by a latency keeps both, and a later SetPaced changes neither.
    WireTimings timings = board.pacing.value_or(WireTimings{});
    set(timings, value);
    board.pacing = timings;
    return true;
  });
}

}  // namespace

bool SetStrict(CommandOptions& o, std::string_view v) {
  return SetWriteFlag<&WriteSettings::strict>(o, v);
}
bool SetQuiet(CommandOptions& o, std::string_view v) {
  return SetWriteFlag<&WriteSettings::quiet>(o, v);
}
bool SetLink(CommandOptions& o, std::string_view v) { return SetSimPath<&SimOptions::link>(o, v); }
bool SetDump(CommandOptions& o, std::string_view v) { return SetSimPath<&SimOptions::dump>(o, v); }
bool SetNeverAnswer(CommandOptions& o, std::string_view v) {
  return SetFaultFlag<&sim::SimFaults::neverAnswer>(o, v);
}
bool SetBadHandshake(CommandOptions& o, std::string_view v) {
  return SetFaultFlag<&sim::SimFaults::badHandshake>(o, v);
}
bool SetRefuseCode(CommandOptions& o, std::string_view v) {
  return SetFaultAddress<&sim::SimFaults::refuseCodeAt>(o, v);
}
bool SetRefuseEeprom(CommandOptions& o, std::string_view v) {
  return SetFaultAddress<&sim::SimFaults::refuseEepromAt>(o, v);
}
bool SetSilentAfter(CommandOptions& o, std::string_view v) {
  return SetFaultNumber<&sim::SimFaults::silentAfterFrames, Any>(o, v);
}
bool SetVanishInFrame(CommandOptions& o, std::string_view v) {
  return SetFaultNumber<&sim::SimFaults::vanishInFrame, Positive>(o, v);
}
bool SetPauseAfter(CommandOptions& o, std::string_view v) {
  return SetFaultNumber<&sim::SimFaults::pauseAfterFrames, Positive>(o, v);
}

bool SetOperand(CommandOptions& o, std::string_view file) {
  std::string* target = Member(o, [](auto& c) { return FileOf(c); });
  // Write, watch and inspect take a file. A second operand would replace the first, as nothing
  // here checks for one.
  if (target != nullptr) *target = std::string(file);
  return target != nullptr;
}

bool AddPort(CommandOptions& o, std::string_view port) {
  return Into(Write(o), [&](WriteSettings& w) {
    // Repeating the option adds a port, and duplicates are kept.
    w.ports.emplace_back(port);
    return true;
  });
}

bool SetTrace(CommandOptions& o, std::string_view log) {
  return Into(Write(o), [&](WriteSettings& w) {
    // An empty log is stored as well, so it stays distinct from an option that was not given.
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
  // Watch shares the write settings but has no such member, so it is refused.
  auto* write = std::get_if<WriteOptions>(&o);
  if (write != nullptr) write->all = true;
  return write != nullptr;
}

bool SetSettle(CommandOptions& o, std::string_view ms) {
  auto* watch = std::get_if<WatchOptions>(&o);
  std::uint32_t value = 0;
  // The null test comes first and guards the store below. 0 is a valid time, and 60000 ms is the
  // longest.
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

bool SetZeroAnswers(CommandOptions& o, std::string_view text) {
  // Parses straight into the field. std::from_chars leaves its target alone on an error, so a
  // refused count keeps the earlier one.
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

bool SetPaced(CommandOptions& o, std::string_view) {
  return SetPacing<UINT32_MAX>(o, {}, [](WireTimings&, std::uint32_t) {});
}

bool SetBaud(CommandOptions& o, std::string_view text) {
  return SetPacing<UINT32_MAX>(o, text, [](WireTimings& t, std::uint32_t n) { t.baud = n; });
}

bool SetLatency(CommandOptions& o, std::string_view text) {
  // The limit is inclusive: 255 ms is accepted and 256 refused.
  return SetPacing<255>(
      o, text, [](WireTimings& t, std::uint32_t n) { t.latency = std::chrono::milliseconds{n}; });
}

bool SetCodeWrite(CommandOptions& o, std::string_view text) {
  return SetPacing<UINT32_MAX>(o, text, [](WireTimings& t, std::uint32_t n) {
    // The two write times are in microseconds, unlike the latency, which is in milliseconds.
    t.codeFrameWrite = std::chrono::microseconds{n};
  });
}

bool SetEepromWrite(CommandOptions& o, std::string_view text) {
  return SetPacing<UINT32_MAX>(o, text, [](WireTimings& t, std::uint32_t n) {
    t.eepromByteWrite = std::chrono::microseconds{n};
  });
}

}  // namespace zelvor::cli
