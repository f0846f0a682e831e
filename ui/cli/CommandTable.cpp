/*
 * Holds the command line's vocabulary as two constexpr arrays, with the lookups over them. The
 * parser finds the command's row first, then each option's row by name, asks Takes whether the two
 * go together, and calls the row's apply to store the value. The tables never change, so spans,
 * pointers and string views into them stay valid for the whole run. Row order shows in the
 * parser's messages: lists of commands follow it, and it decides between equally near suggestions.
 */
#include "ui/cli/CommandTable.h"

#include <array>
#include <initializer_list>

#include "ui/cli/OptionSetters.h"

namespace zelvor::cli {

namespace {

// Folds the commands into one bit mask, so that sets can be joined with | and tested with &.
// Naming a command twice changes nothing, and an empty list gives 0, a set that no command is in.
// The bit is the enumerator's number: Write is 0, Watch 2, Sim 5. That number must stay below the
// width of unsigned, since a larger shift is undefined.
constexpr Commands Of(std::initializer_list<Command> commands) {
  Commands set = 0;
  for (const Command command : commands) set |= CommandBit(command);
  return set;
}

// Bits 0 and 2, so 1 | 4 = 5. A row can widen the set: --json adds Inspect, Ports and Status (2 |
// 8 | 16 = 26) and ends up with 5 | 26 = 31.
constexpr Commands Writers = Of({Command::Write, Command::Watch});
// Bits 0, 2 and 5, so 1 | 4 | 32 = 37. The fault and pacing options use this set because a
// simulated board can run under write and watch as well as under sim. For write and watch,
// membership is only the first test: the parser's CheckWrite can still refuse these options
// because of the port.
constexpr Commands BoardServers = Of({Command::Write, Command::Watch, Command::Sim});

// Fields are positional: id, name, operand, summary, description, listed. A non-empty operand
// makes the parser demand exactly one argument that is not an option; an empty one makes it refuse
// any. With listed false, usage errors point to the tool's own help, and the command is left out
// when a message says which commands take an option. A new row also needs an enumerator and a case
// in DefaultOptions, which otherwise falls back to the help. Adjacent literals are joined as they
// stand, so the space that ends a piece is needed.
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
               .apply = SetStrict},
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
               .apply = SetQuiet},
    OptionSpec{.name = "--fetch", .value = Required, .valueName = "INDEX",
               .commands = CommandBit(Command::Status),
               .help = "print that entry of the loader's packet ring and end, instead of following",
               .needs = "a whole number, negative counting back from the newest",
               .apply = AddFetch, .repeatable = CommandBit(Command::Status)},
    OptionSpec{.name = "--link", .value = Required, .valueName = "PATH",
               .commands = CommandBit(Command::Sim),
               .help = "link PATH to the pseudo-terminal while the board runs",
               .needs = "a path",
               .apply = SetLink, .completion = File},
    OptionSpec{.name = "--dump", .value = Required, .valueName = "FILE",
               .commands = CommandBit(Command::Sim),
               .help = "write what the board holds to FILE as Intel HEX when it stops",
               .needs = "a file name",
               .apply = SetDump, .completion = File},

    OptionSpec{.name = "--never-answer", .commands = BoardServers,
               .help = "answers nothing, not even the handshake",
               .apply = SetNeverAnswer, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--bad-handshake", .commands = BoardServers,
               .help = "answers the handshake, then not with 'K'",
               .apply = SetBadHandshake, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--refuse-code", .value = Required, .valueName = "ADDR",
               .commands = BoardServers, .help = "refuses the code frame starting at ADDR (hexadecimal)",
               .needs = "a hexadecimal address",
               .apply = SetRefuseCode, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--refuse-eeprom", .value = Required, .valueName = "OFF",
               .commands = BoardServers, .help = "refuses the EEPROM frame for offset OFF (hexadecimal)",
               .needs = "a hexadecimal offset",
               .apply = SetRefuseEeprom, .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--silent-after", .value = Required, .valueName = "N",
               .commands = BoardServers, .help = "stops answering after N accepted frames",
               .needs = "a whole number",
               .apply = SetSilentAfter,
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
               .apply = SetVanishInFrame,
               .group = OptionGroup::BoardFault},
    OptionSpec{.name = "--pause-after", .value = Required, .valueName = "N",
               .commands = BoardServers,
               .help = "holds back the answer to the Nth accepted frame (on a pseudo-terminal) and "
                       "says so on standard error",
               .needs = "a whole number from 1",
               .apply = SetPauseAfter,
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

}  // namespace

// Rows with listed false are included, so a caller that wants only the listed commands must
// filter. The parser does so when it names the takers of an option, but not when it looks for a
// near miss to a mistyped command.
std::span<const CommandSpec> CommandTable() { return Commands_; }
// A field that a row does not name keeps its default from OptionSpec. Two must be set: apply,
// which the parser calls without a null check, and commands, where 0 means that no command takes
// the option. If needs is empty, the error for a bad value falls back to valueName. For a flag,
// apply is called with an empty value.
std::span<const OptionSpec> OptionTable() { return Options_; }

// Compares whole names, case included, and the first match wins, so names must be unique. 'Write'
// and 'wri' both give nullptr, and the parser then suggests 'write'.
const CommandSpec* FindCommand(std::string_view name) {
  // Only the command position needs this alias; after a command the parser tests for -h itself,
  // before any lookup.
  if (name == "-h") name = "--help";
  for (const CommandSpec& command : Commands_) {
    // The loop variable is a reference, so this is the address of the table's own row. The address
    // of a copy would dangle after the return.
    if (command.name == name) return &command;
  }
  return nullptr;
}

// A match does not mean that the current command takes the option, so the caller must ask Takes as
// well. The split lets the parser tell an unknown option from a misplaced one: for 'inspect
// --link' the row is found here, and the message can say that sim takes it. The name must come
// without its value, since '--trace=LOG' matches no row.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : Options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// --settle holds only Watch, 1 << 2 = 4. For Watch, 4 & 4 is 4, so true; for Write, 4 & 1 is 0, so
// false. How often a command may be given the option is a separate set, repeatable.
bool Takes(const OptionSpec& option, Command command) {
  return (option.commands & CommandBit(command)) != 0;
}

}  // namespace zelvor::cli
