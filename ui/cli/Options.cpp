/*
 * Turns the command line into one Options value, or into nothing once help or an error has been
 * printed. Parse takes the first argument as the command, walks the rest once through a chain of
 * tests whose order matters, and last checks the combinations that can be judged only when every
 * argument has been seen. The small parsers above it convert one value each, turn the standard
 * library's exceptions into false and leave their output untouched on failure. The index of the
 * walk is shared: an option that takes a value moves it on, so that the value is not read again as
 * an argument.
 */
#include "ui/cli/Options.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace zelvor::cli {

// One literal, joined from its pieces, so every line needs its own line feed, the last one
// included, since it is printed with nothing added. It goes to standard output for help and to
// standard error after a failure. The limits and defaults named here are only text: a changed
// check in Parse, such as 1 to 255 for --latency, has to be changed here too.
const char* const Usage =
    "usage:\n"
    "  zelvor write FILE [--port PORT]... [--all] [--strict] [--trace[=LOG]]\n"
    "                    [--timeout SECONDS] [--json] [--quiet] [board faults] [pacing]\n"
    "      Writes the Intel HEX file FILE through the board's bootloader on PORT\n"
    "      (COM5, /dev/ttyUSB0, ttyUSB0), or, without --port, on the port where\n"
    "      the board is found. Several --port, or --all (every board found),\n"
    "      write the file into each board at once. PORT 'sim' writes into a\n"
    "      built-in simulated board and prints what it then holds. Ctrl+C cancels.\n"
    "      --strict     refuse a file with bytes that would not be sent as written\n"
    "      --trace      every byte each way, timed and annotated, on standard\n"
    "                   error, or into LOG with --trace=LOG\n"
    "      --timeout S  give up when the board has not answered the handshake\n"
    "                   within S seconds (without it the handshake waits)\n"
    "      --json       one JSON object per line on standard output\n"
    "      --quiet      print failures and warnings only\n"
    "  zelvor inspect FILE [--json]\n"
    "      Shows what a write of FILE would send and every byte it would not send\n"
    "      as written, and how long the write takes on the line. Opens no port.\n"
    "  zelvor watch FILE [--port PORT] [--settle MS] [--strict] [--timeout SECONDS]\n"
    "                    [--json] [--quiet]\n"
    "      Writes FILE whenever it changes, once it has stayed unchanged for MS\n"
    "      milliseconds (300), until Ctrl+C. A failed write does not end it.\n"
    "  zelvor ports [--json]\n"
    "      Lists the serial ports with their descriptions and hardware IDs and\n"
    "      marks the one 'write' would choose. Opens no port.\n"
    "  zelvor status [--json] [--fetch INDEX]...\n"
    "      Follows the loader window (Windows): prints when it starts and stops and\n"
    "      each packet it publishes, until Ctrl+C. With --fetch, prints those\n"
    "      entries of its packet ring and ends.\n"
    "  zelvor sim [--link PATH] [--dump FILE] [board faults] [pacing]\n"
    "      Runs a simulated board on a pseudo-terminal until interrupted; prints\n"
    "      the terminal's path, links PATH to it, and writes what the board holds\n"
    "      to FILE as Intel HEX when it stops.\n"
    "  zelvor udev-rule\n"
    "      Prints a udev rule that gives the board's port to the dialout group,\n"
    "      binds the converter's driver and links /dev/zelvor-SERIAL (Linux).\n"
    "  zelvor --version | --help\n"
    "board faults:\n"
    "  --never-answer        answers nothing, not even the handshake\n"
    "  --bad-handshake       answers the handshake, then not with 'K'\n"
    "  --refuse-code ADDR    refuses the code frame starting at ADDR\n"
    "  --refuse-eeprom OFF   refuses the EEPROM frame for offset OFF\n"
    "  --silent-after N      stops answering after N accepted frames\n"
    "  --zero-answers N      answers the first N handshakes with 0x00\n"
    "  --vanish-in-frame K   hangs up the line halfway through frame K (from 1,\n"
    "                        code and EEPROM frames alike)\n"
    "  --pause-after N       holds back the answer to the Nth accepted frame (on a\n"
    "                        pseudo-terminal) and says so on standard error\n"
    "  --pause MS            how long that answer is held (150)\n"
    "pacing (any of these makes the simulated board keep a real board's times):\n"
    "  --paced               115200 baud, 10 bits a byte, 6000 us to program a code\n"
    "                        frame, 4000 us an EEPROM byte, 16 ms converter latency\n"
    "  --baud N              the line's speed\n"
    "  --latency MS          the USB-serial converter's latency timer (1 to 255)\n"
    "  --code-write US       programming time of a code frame\n"
    "  --eeprom-write US     programming time of an EEPROM byte\n"
    "exit status:\n"
    "  0  written (or the command did what it was asked)\n"
    "  1  another failure\n"
    "  2  usage error\n"
    "  3  file problem: missing, unreadable, malformed, or refused by --strict\n"
    "  4  port problem: the port cannot be opened or set up\n"
    "  5  board not found, no answer within --timeout, or not a handshake answer\n"
    "  6  a frame refused, or the board stopped answering during the transfer\n"
    "  7  cancelled (Ctrl+C)\n"
    "  With several boards: 0 when every board was written, else the status of\n"
    "  the first board, in the order given, that was not.\n"
    "environment: NO_COLOR, set and not empty, turns colours off.\n";

namespace {

// Base 0 lets the prefix choose the base, so an address can be given as 0x1F00 (7936) and a
// leading zero means octal: 010 is 8. Empty text, text without a number and a number too large for
// unsigned long make stoul throw, which ends in false.
bool ParseNumber(const std::string& text, std::uint32_t& value) {
  try {
    std::size_t used = 0;
    const unsigned long parsed = std::stoul(text, &used, 0);
    // stoul stops at the first character that does not fit, so 12abc would pass as 12 without the
    // comparison of lengths. The upper limit matters where unsigned long has 64 bits; there the
    // cast below would drop the high half.
    if (used != text.size() || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A ring index as a client may ask for it: any signed 32-bit number.
bool ParseIndex(const std::string& text, long& value) {
  try {
    std::size_t used = 0;
    // Read as long long because long has only 32 bits on Windows; the range is checked before the
    // value is narrowed.
    const long long parsed = std::stoll(text, &used, 0);
    if (used != text.size() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<long>(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Seconds as a decimal number, more than 0 and at most a day.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds& value) {
  try {
    std::size_t used = 0;
    const double seconds = std::stod(text, &used);
    // stod also reads inf and nan, which isfinite turns away before the range is compared.
    if (used != text.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
      return false;
    }
    // Rounded up so that a tiny timeout never becomes zero: 0.0001 s is 0.1 ms and gives 1 ms,
    // while 1.5 gives 1500.
    value = std::chrono::milliseconds{static_cast<long long>(std::ceil(seconds * 1000))};
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// True when command equals one of the names exactly, case included.
bool Takes(const std::string& command, std::initializer_list<const char*> commands) {
  for (const char* c : commands) {
    if (command == c) return true;
  }
  return false;
}

}  // namespace

// An empty result has two meanings, which helpShown tells apart: true after help, untouched after
// an error. It is never set to false here, so the caller must do that first.
std::optional<Options> Parse(const std::vector<std::string>& args, bool& helpShown) {
  Options options;
  // Returns the empty result itself, so that one return statement both reports the error and ends
  // Parse.
  auto fail = [](const std::string& why) -> std::optional<Options> {
    std::fprintf(stderr, "zelvor: %s\n%s", why.c_str(), Usage);
    return std::nullopt;
  };
  if (args.empty()) return fail("no command given");
  options.command = args[0];
  if (options.command == "--help" || options.command == "-h") {
    std::fputs(Usage, stdout);
    helpShown = true;
    return std::nullopt;
  }
  // Renamed before the list of commands is checked, so the option and the bare word version are
  // the same command from here on.
  if (options.command == "--version") options.command = "version";
  if (!Takes(options.command,
             {"write", "inspect", "watch", "ports", "status", "sim", "udev-rule", "version"})) {
    return fail("unknown command '" + options.command + "'");
  }
  const std::string& command = options.command;
  const bool writes = Takes(command, {"write", "watch"});
  const bool boardOptions = Takes(command, {"write", "watch", "sim"});
  for (std::size_t i = 1; i < args.size(); ++i) {
    // A reference to the element, not to the index: it still names the option after a value has
    // moved i on, which the error message at the end of the loop relies on.
    const std::string& arg = args[i];
    // Takes the next argument as it stands, even one that begins with a dash: in --port --help the
    // port is --help and no help is shown.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    // Moves i on only when the next argument is a valid number.
    auto number = [&](std::optional<std::uint32_t>& into) {
      std::uint32_t parsed = 0;
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], parsed)) return false;
      ++i;
      into = parsed;
      return true;
    };
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage, stdout);
      helpShown = true;
      return std::nullopt;
    } else if (arg == "--json" &&
               Takes(command, {"write", "watch", "inspect", "ports", "status"})) {
      options.json = true;
    } else if (arg == "--fetch" && command == "status") {
      long index = 0;
      // The next argument is taken before the loop can see it as an option, so --fetch -1 asks for
      // index -1.
      if (i + 1 >= args.size() || !ParseIndex(args[i + 1], index)) {
        return fail("--fetch needs a ring index");
      }
      options.fetch.push_back(static_cast<std::int32_t>(index));
      ++i;
    } else if (arg == "--port" && writes) {
      std::optional<std::string> port;
      ok = value(port);
      if (ok) options.ports.push_back(*port);
    } else if (arg == "--all" && command == "write") {
      options.all = true;
    } else if (arg == "--strict" && writes) {
      options.strict = true;
    } else if (arg == "--quiet" && writes) {
      options.quiet = true;
    } else if (arg == "--trace" && writes) {
      options.trace = std::string();
    } else if (arg.starts_with("--trace=") && writes) {
      options.trace = arg.substr(8);
      // An empty path already stands for the bare --trace, so --trace= with nothing after it is
      // refused.
      ok = !options.trace->empty();
    } else if (arg == "--timeout" && writes) {
      std::chrono::milliseconds timeout{};
      ok = i + 1 < args.size() && ParseSeconds(args[i + 1], timeout);
      if (ok) {
        ++i;
        options.timeout = timeout;
      }
    } else if (arg == "--settle" && command == "watch") {
      std::optional<std::uint32_t> given;
      // 0 is accepted; the upper limit is one minute.
      ok = number(given) && *given <= 60000;
      if (ok) options.settle = std::chrono::milliseconds{*given};
    } else if (arg == "--link" && command == "sim") {
      ok = value(options.link);
    } else if (arg == "--dump" && command == "sim") {
      // For commands without board options, an argument with a dash ends here. The fault and
      // pacing tests below name no command and rely on this, so options of other commands belong
      // above this line.
      ok = value(options.dump);
    } else if (!boardOptions && arg.starts_with("-")) {
      return fail("unexpected argument '" + arg + "'");
    } else if (arg == "--never-answer") {
      options.faults.neverAnswer = options.faultsGiven = true;
    } else if (arg == "--bad-handshake") {
      options.faults.badHandshake = options.faultsGiven = true;
    } else if (arg == "--refuse-code") {
      // A failed number also clears faultsGiven, even if an earlier fault had set it; that has no
      // effect, because the check of ok below then ends Parse.
      ok = options.faultsGiven = number(options.faults.refuseCodeAt);
    } else if (arg == "--refuse-eeprom") {
      ok = options.faultsGiven = number(options.faults.refuseEepromAt);
    } else if (arg == "--silent-after") {
      ok = options.faultsGiven = number(options.faults.silentAfterFrames);
    } else if (arg == "--zero-answers") {
      std::optional<std::uint32_t> given;
      ok = options.faultsGiven = number(given);
      if (ok) options.faults.zeroAnswers = *given;
    } else if (arg == "--vanish-in-frame") {
      // Both assignments take the result of the whole condition. Frames count from 1, so 0 is
      // refused.
      ok = options.faultsGiven =
          number(options.faults.vanishInFrame) && *options.faults.vanishInFrame > 0;
    } else if (arg == "--pause-after") {
      ok = options.faultsGiven =
          number(options.faults.pauseAfterFrames) && *options.faults.pauseAfterFrames > 0;
    } else if (arg == "--pause") {
      std::optional<std::uint32_t> given;
      ok = options.faultsGiven = number(given);
      if (ok) options.faults.pause = std::chrono::milliseconds{*given};
    } else if (arg == "--paced") {
      // Keeps timings already given: --baud 9600 --paced still has 9600 baud, with the defaults
      // for the rest.
      options.pacing = options.pacing.value_or(WireTimings{});
    } else if (arg == "--baud" || arg == "--latency" || arg == "--code-write" ||
               arg == "--eeprom-write") {
      std::optional<std::uint32_t> given;
      ok = number(given) && *given > 0 && (arg != "--latency" || *given <= 255);
      if (ok) {
        // The first pacing option starts from the default timings and later ones change that same
        // set, so options for different timings may come in any order. value_or makes a copy
        // before emplace replaces the old value.
        WireTimings& timings = options.pacing.emplace(options.pacing.value_or(WireTimings{}));
        if (arg == "--baud") timings.baud = *given;
        if (arg == "--latency") timings.latency = std::chrono::milliseconds{*given};
        if (arg == "--code-write") timings.codeFrameWrite = std::chrono::microseconds{*given};
        if (arg == "--eeprom-write") timings.eepromByteWrite = std::chrono::microseconds{*given};
      }
    } else if (Takes(command, {"write", "watch", "inspect"}) && !options.file &&
               (arg.empty() || arg[0] != '-')) {
      // Only the first argument without a dash becomes the file; a second one falls through to the
      // error below.
      options.file = arg;
    } else {
      return fail("unexpected argument '" + arg + "'");
    }
    // Reached by a missing value and by an invalid one alike.
    if (!ok) return fail("option " + arg + " needs a valid value");
  }
  // Exactly one port: --port sim given twice does not count.
  const bool onSim = options.ports.size() == 1 && options.ports[0] == SimPortName;
  if (Takes(command, {"write", "watch", "inspect"}) && !options.file) {
    return fail(command + " needs the HEX file");
  }
  // The sim command is not held to this, as it takes no --port and its faults and pacing always
  // concern its own board.
  if (writes && (options.faultsGiven || options.pacing) && !onSim) {
    return fail("board faults and pacing only apply to a single --port sim");
  }
  if (command == "watch" && options.ports.size() > 1) {
    return fail("watch writes one board: give --port once");
  }
  if (options.all && !options.ports.empty()) return fail("--all and --port exclude each other");
  // A single sim passes; next to any other port, or given twice, it is refused.
  if (command == "write" && options.ports.size() > 1) {
    for (const std::string& port : options.ports) {
      if (port == SimPortName) return fail("--port sim names one board alone");
    }
  }
  return options;
}

}  // namespace zelvor::cli
