/*
 * Checks the tool's command line from three sides: what ParseCommandLine accepts, the words it
 * refuses with, and whether help, completion and exit statuses agree with the tables behind them.
 * A parse gives either CommandOptions, itself a variant over the commands' own option types, or a
 * UsageError, whose message says what is wrong and from which UsageHint tells where to look. Tests
 * that walk CommandTable, OptionTable and ExitStatusTable pick up a new row by themselves, whereas
 * the case tables spell out texts that must change along with the code.
 */
#include "ui/cli/BashCompletion.h"
#include "ui/cli/CommandParser.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/HelpText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace zelvor::cli {
namespace {

using Args = std::vector<std::string>;

// A value each option takes, for the checks that run every option.
std::string SampleValue(const OptionSpec& option) {
  // An option not named here gets "1", which has to pass as a count, a time and a hexadecimal
  // address alike. A new option that requires a value and refuses "1" needs a line of its own, or
  // the test of every option with every command fails.
  const std::string_view name = option.name;
  if (name == "--port") return "COM5";
  if (name == "--timeout") return "2.5";
  if (name == "--trace" || name == "--link" || name == "--dump") return "out.log";
  return "1";
}

TEST(CommandTableTest, EveryOptionAppliesToEveryCommandThatListsItAndNoOther) {
  for (const OptionSpec& option : OptionTable()) {
    for (const CommandSpec& command : CommandTable()) {
      SCOPED_TRACE(std::string(command.name) + " " + std::string(option.name));
      Args args{std::string(command.name), std::string(option.name)};
      // An option whose value is optional goes without one, so only its bare form is tried here.
      if (option.value == OptionValue::Required) args.push_back(SampleValue(option));
      // The file comes after the option: if a flag such as --json took the next word as its value,
      // the command would be left without its file.
      if (!command.operand.empty()) args.emplace_back("blink.hex");
      // Faults and pacing need the simulated board to write into.
      if ((option.group != OptionGroup::Command) && command.name != "sim") {
        args.insert(args.end(), {"--port", "sim"});
      }
      const bool listed = (option.commands & CommandBit(command.id)) != 0;
      const auto parsed = ParseCommandLine(args);
      if (listed) {
        // gtest evaluates what follows << only when the check fails, and parsed then holds a
        // UsageError; on an accepted line std::get<UsageError> would throw.
        EXPECT_TRUE(std::holds_alternative<CommandOptions>(parsed))
            << std::get<UsageError>(parsed).message;
      } else if (command.id != Command::Help) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(parsed));
      }
    }
  }
}

// Limits are tried at their edges: a timeout of 0 or 86401 s is refused where more than 0 and at
// most 86400 is allowed, and so are 60001 for --settle and 256 for --latency. A value may itself
// start with a dash: --fetch takes -2147483648, the lowest 32-bit number, and may be given again
// on the same line.
TEST(CommandTableTest, ArgumentsAreTakenOrRefusedWithAReason) {
  const struct {
    Args args;
    // Empty when accepted.
    std::string error;
  } cases[] = {
      {{}, "no command given"},
      {{"flash"}, "unknown command 'flash'"},
      {{"write"}, "write needs the HEX file"},
      {{"write", "a.hex", "b.hex"}, "unexpected argument 'b.hex'"},
      {{"write", "a.hex", "--port"}, "--port needs PORT: a port name"},
      {{"write", "a.hex", "--port=COM5"}, ""},
      {{"write", "a.hex", "--trace="}, "--trace needs a file name, not ''"},
      {{"write", "a.hex", "--trace=x.log"}, ""},
      {{"write", "a.hex", "--timeout", "0"},
       "--timeout needs a number of seconds, more than 0 and at most 86400, not '0'"},
      {{"write", "a.hex", "--timeout", "86401"},
       "--timeout needs a number of seconds, more than 0 and at most 86400, not '86401'"},
      {{"watch", "a.hex", "--settle", "60001"},
       "--settle needs a whole number of milliseconds from 0 to 60000, not '60001'"},
      {{"write", "a.hex", "--port", "sim", "--latency", "256"},
       "--latency needs a whole number of milliseconds from 1 to 255, not '256'"},
      {{"write", "a.hex", "--port", "sim", "--vanish-in-frame", "0"},
       "--vanish-in-frame needs a whole number from 1, not '0'"},
      {{"write", "a.hex", "--never-answer"},
       "board faults and pacing only apply to a single --port sim"},
      {{"write", "a.hex", "--port", "COM5", "--paced"},
       "board faults and pacing only apply to a single --port sim"},
      {{"write", "a.hex", "--all", "--port", "COM5"}, "--all and --port exclude each other"},
      {{"write", "a.hex", "--port", "COM5", "--port", "sim"}, "--port sim names one board alone"},
      {{"write", "a.hex", "--port", "COM5", "--port", "COM5"}, "--port COM5 is given twice"},
      {{"watch", "a.hex", "--port", "COM5", "--port", "COM6"},
       "watch writes one board: give --port once"},
      {{"watch", "a.hex", "--all"}, "watch takes no --all (write does)"},
      {{"inspect", "a.hex", "--port", "COM5"}, "inspect takes no --port (write and watch do)"},
      {{"status", "--fetch", "x"},
       "--fetch needs a whole number, negative counting back from the newest, not 'x'"},
      {{"status", "--fetch", "-2147483648", "--fetch", "10"}, ""},
      {{"ports", "--json"}, ""},
      {{"--version"}, ""},
      {{"--version", "--json"},
       "--version takes no --json (write, inspect, watch, ports and status do)"},
      {{"write", "-h"}, ""},
      {{"write", ""}, ""},  // a file name no write can read, but a file name
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += "'" + arg + "' ";
    SCOPED_TRACE(line);
    const auto parsed = ParseCommandLine(c.args);
    if (c.error.empty()) {
      EXPECT_TRUE(std::holds_alternative<CommandOptions>(parsed))
          << std::get<UsageError>(parsed).message;
    } else {
      // ASSERT here, since the std::get below would throw on an accepted line. It leaves the whole
      // test, so the cases after a failing one are not run.
      ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
      EXPECT_EQ(std::get<UsageError>(parsed).message, c.error);
    }
  }
}

TEST(CommandTableTest, OptionsLandInTheirCommandsOwnOptions) {
  // --trace stands last, with no word after it that could be taken for its value.
  const auto parsed = ParseCommandLine({"write", "a.hex", "--port", "sim", "--refuse-code", "0x40",
                                        "--latency", "4", "--timeout", "1.5", "--json", "--trace"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(parsed));
  const auto& write = std::get<WriteOptions>(std::get<CommandOptions>(parsed)).write;
  EXPECT_EQ(write.file, "a.hex");
  EXPECT_EQ(write.ports, Args{"sim"});
  EXPECT_EQ(write.sim.faults.refuseCodeAt, 0x40u);
  // --latency turns pacing on by itself, without --paced. ASSERT guards the two dereferences that
  // follow.
  ASSERT_TRUE(write.sim.pacing);
  EXPECT_EQ(write.sim.pacing->latency, std::chrono::milliseconds{4});
  EXPECT_EQ(write.sim.pacing->baud, 115200u) << "the rest of the pacing as --paced has it";
  EXPECT_EQ(write.timeout, std::chrono::milliseconds{1500});
  EXPECT_TRUE(write.json);
  EXPECT_EQ(write.trace, std::string()) << "--trace alone is standard error";

  // --help wins over a command line that would be complete without it: the result is HelpOptions,
  // not the options of inspect.
  const auto help = ParseCommandLine({"inspect", "a.hex", "--help"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(help));
  EXPECT_TRUE(std::holds_alternative<HelpOptions>(std::get<CommandOptions>(help)));
}

TEST(CommandTableTest, UsageAndCompletionNameEveryCommandAndOption) {
  const std::string usage = UsageText();
  const std::string completion = BashCompletion();
  for (const CommandSpec& command : CommandTable()) {
    EXPECT_NE(completion.find(std::string(command.name)), std::string::npos) << command.name;
    // The two spaces before and the one after tie the name to a row of the list, so the same
    // letters inside a longer word do not count.
    EXPECT_NE(usage.find("  " + std::string(command.name) + " "), std::string::npos)
        << command.name;
  }
  for (const OptionSpec& option : OptionTable()) {
    EXPECT_NE(completion.find(std::string(option.name)), std::string::npos) << option.name;
    for (const CommandSpec& command : CommandTable()) {
      if (!command.listed) continue;
      const bool taken = (option.commands & CommandBit(command.id)) != 0;
      const std::string own = UsageText(command.name);
      // Compares presence with taken, so it fails both for an option missing from its command's
      // help and for one shown where it is not taken. A space or '[' must follow the name, which
      // keeps it from matching a longer option that begins with it.
      EXPECT_EQ(own.find("  " + std::string(option.name) + " ") != std::string::npos ||
                    own.find("  " + std::string(option.name) + "[") != std::string::npos,
                taken)
          << option.name << " in the help of " << command.name;
    }
  }
  // Looks for capitals and underscores between two @ signs; a lone @, as in the shell's
  // "${words[@]}", does not match.
  EXPECT_FALSE(std::regex_search(completion, std::regex("@[A-Z_]+@")))
      << "a placeholder left unfilled";
}

// The tool's own help is a list of commands, not every option of each.
TEST(CommandTableTest, TheToolsHelpListsCommandsAndPointsToTheirOwn) {
  const std::string usage = UsageText();
  EXPECT_NE(usage.find("zelvor COMMAND --help"), std::string::npos);
  EXPECT_EQ(usage.find("--refuse-code"), std::string::npos);
  EXPECT_EQ(usage.find("--settle"), std::string::npos);
  for (const CommandSpec& command : CommandTable()) {
    // A row is a new line, two spaces, the name, at least one space and a text starting with a
    // small letter. Hyphens are escaped first, so a name like udev-rule goes into the pattern as
    // udev\-rule.
    EXPECT_TRUE(std::regex_search(
        usage,
        std::regex("\n  " + std::regex_replace(std::string(command.name), std::regex("-"), "\\-") +
                   " +[a-z][^\n]*\n")))
        << command.name << " has a line of its own";
  }

  const auto help = ParseCommandLine({"watch", "a.hex", "--help"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(help));
  // HelpOptions carries the command whose help was asked for; --help with no command before it
  // carries none.
  EXPECT_EQ(std::get<HelpOptions>(std::get<CommandOptions>(help)).command, "watch");
  const auto tool = ParseCommandLine({"--help"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(tool));
  EXPECT_EQ(std::get<HelpOptions>(std::get<CommandOptions>(tool)).command, "");
}

// Every help ends with the exit statuses as the table gives them, and the
// words programs read for them (the JSON "outcome") come from the same rows.
TEST(CommandTableTest, EveryHelpListsTheExitStatusTable) {
  std::vector<std::string> helps{UsageText()};
  for (const CommandSpec& command : CommandTable()) {
    if (command.listed) helps.push_back(UsageText(command.name));
  }
  // Gathered in table order and compared as a whole at the end, so a row added, dropped or moved
  // fails the test as a renamed one does.
  std::vector<std::string> names;
  for (const ExitStatusRow& row : ExitStatusTable()) {
    // The line breaks at both ends make this a whole row, so a longer meaning that merely begins
    // with this one does not match.
    const std::string line =
        "\n  " + std::to_string(ExitCode(row.status)) + "  " + std::string(row.meaning) + "\n";
    for (const std::string& help : helps) {
      // The search for a row starts at this heading, so the same words earlier in the help cannot
      // stand in for it.
      const std::size_t block = help.find("\nexit status:\n");
      ASSERT_NE(block, std::string::npos) << help;
      EXPECT_NE(help.find(line, block), std::string::npos) << line << "missing from\n" << help;
    }
    EXPECT_EQ(ExitStatusName(row.status), row.name);
    names.emplace_back(row.name);
  }
  // Scripts and programs rely on these words and numbers: never rename or renumber.
  EXPECT_EQ(names, (std::vector<std::string>{"written", "failed", "usage", "file", "port",
                                             "no_board", "refused", "cancelled"}));
}

// What a user types by mistake gets one line of what is wrong and one of
// where to look; a slip of the fingers gets the name meant.
TEST(CommandTableTest, UsageErrorsSayWhatIsWrongAndWhereToLook) {
  // A near miss gets a suggestion: swapped letters as in --prot, a letter left out as in --jsn.
  // --refuse gets none, though --refuse-code and --refuse-eeprom begin with it. The hint names the
  // command's help when the command was recognised and the tool's help when it was not. Among
  // decimal values 0x1, 1e3, inf, +9600 and a leading space all fail, and the message quotes the
  // value as typed. A dash does not stop a word from being a value: -1 after --pause is refused as
  // a number, not as an unknown option.
  const struct {
    Args args;
    std::string error;
    std::string hint;
  } cases[] = {
      {{"write", "a.hex", "--prot", "sim"},
       "unknown option '--prot' (did you mean --port?)",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--tiemout", "3"},
       "unknown option '--tiemout' (did you mean --timeout?)",
       "See 'zelvor write --help' for its options."},
      {{"watch", "a.hex", "--setle", "3"},
       "unknown option '--setle' (did you mean --settle?)",
       "See 'zelvor watch --help' for its options."},
      {{"write", "a.hex", "--jsn"},
       "unknown option '--jsn' (did you mean --json?)",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--refuse"},
       "unknown option '--refuse'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--frobnicate"},
       "unknown option '--frobnicate'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "-p"},
       "unknown option '-p'",
       "See 'zelvor write --help' for its options."},
      {{"wirte", "a.hex"},
       "unknown command 'wirte' (did you mean write?)",
       "See 'zelvor --help' for the commands."},
      {{"port"},
       "unknown command 'port' (did you mean ports?)",
       "See 'zelvor --help' for the commands."},
      {{"write", "a.hex", "--json=yes"},
       "--json takes no value",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--timeout"},
       "--timeout needs SECONDS: a number of seconds, more than 0 and at most 86400",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--timeout", "0x1"},
       "--timeout needs a number of seconds, more than 0 and at most 86400, not '0x1'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--timeout", " 20"},
       "--timeout needs a number of seconds, more than 0 and at most 86400, not ' 20'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--timeout", "1e3"},
       "--timeout needs a number of seconds, more than 0 and at most 86400, not '1e3'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--timeout", "inf"},
       "--timeout needs a number of seconds, more than 0 and at most 86400, not 'inf'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--port", "sim", "--silent-after", "0x10"},
       "--silent-after needs a whole number, not '0x10'",
       "See 'zelvor write --help' for its options."},
      {{"write", "a.hex", "--port", "sim", "--pause", "-1"},
       "--pause needs a whole number of milliseconds, not '-1'",
       "See 'zelvor write --help' for its options."},
      {{"sim", "--baud", "+9600"},
       "--baud needs a whole number from 1, not '+9600'",
       "See 'zelvor sim --help' for its options."},
      {{"sim", "--refuse-code", "0x"},
       "--refuse-code needs a hexadecimal address, not '0x'",
       "See 'zelvor sim --help' for its options."},
      {{"sim", "--refuse-code", "12G"},
       "--refuse-code needs a hexadecimal address, not '12G'",
       "See 'zelvor sim --help' for its options."},
      {{"status", "--fetch", "0x10"},
       "--fetch needs a whole number, negative counting back from the newest, not '0x10'",
       "See 'zelvor status --help' for its options."},
      {{"ports", "extra"},
       "unexpected argument 'extra'",
       "See 'zelvor ports --help' for its options."},
      {{"write", "--", "a.hex", "b.hex"},
       "unexpected argument 'b.hex'",
       "See 'zelvor write --help' for its options."},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += "'" + arg + "' ";
    SCOPED_TRACE(line);
    const auto parsed = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).message, c.error);
    EXPECT_EQ(UsageHint(std::get<UsageError>(parsed)), c.hint);
  }
}

// Counts and times are decimal whatever their leading zeros, addresses
// hexadecimal with or without 0x; every option with a value takes it after
// '=' too, and '--' ends the options.
TEST(CommandTableTest, ValuesAreReadAsTheirHelpSays) {
  // gtest's ASSERT macros return without a value, so they cannot be used in this lambda, which
  // returns settings. It reports a refused line with EXPECT and hands back default WriteSettings,
  // so the checks after it still run.
  const auto write = [](const Args& args) {
    const auto parsed = ParseCommandLine(args);
    EXPECT_TRUE(std::holds_alternative<CommandOptions>(parsed))
        << std::get<UsageError>(parsed).message;
    return std::holds_alternative<CommandOptions>(parsed)
               ? std::get<WriteOptions>(std::get<CommandOptions>(parsed)).write
               : WriteSettings{};
  };
  // Read as octal, 010 would give 8 and 08 would be no number; as decimals they give 10 and 8.
  // 007.5 s becomes 7500 ms.
  const WriteSettings decimal = write({"write", "a.hex", "--port", "sim", "--pause", "010",
                                       "--silent-after", "08", "--timeout", "007.5"});
  EXPECT_EQ(decimal.sim.faults.pause, std::chrono::milliseconds{10});
  EXPECT_EQ(decimal.sim.faults.silentAfterFrames, 8u);
  EXPECT_EQ(decimal.timeout, std::chrono::milliseconds{7500});

  // Without 0x the digits are still hexadecimal: 40 is 0x40, which is 64, not forty.
  EXPECT_EQ(
      write({"write", "a.hex", "--port", "sim", "--refuse-code", "40"}).sim.faults.refuseCodeAt,
      0x40u);
  EXPECT_EQ(write({"write", "a.hex", "--port", "sim", "--refuse-eeprom", "0x1F"})
                .sim.faults.refuseEepromAt,
            0x1Fu);

  const WriteSettings attached = write({"write", "a.hex", "--port=sim", "--timeout=2",
                                        "--latency=4", "--refuse-code=0x80", "--trace=t.log"});
  EXPECT_EQ(attached.ports, Args{"sim"});
  EXPECT_EQ(attached.timeout, std::chrono::milliseconds{2000});
  ASSERT_TRUE(attached.sim.pacing);
  EXPECT_EQ(attached.sim.pacing->latency, std::chrono::milliseconds{4});
  EXPECT_EQ(attached.sim.faults.refuseCodeAt, 0x80u);
  EXPECT_EQ(attached.trace, "t.log");

  // The first --port is an option and takes sim; the second follows --, so it is the file's name.
  const WriteSettings ended = write({"write", "--port", "sim", "--", "--port"});
  EXPECT_EQ(ended.file, "--port");
  EXPECT_EQ(ended.ports, Args{"sim"});
  EXPECT_EQ(write({"write", "--", "--help"}).file, "--help") << "after --, --help is a file";
  // A single dash is a file name to the parser, not an option.
  EXPECT_EQ(write({"write", "-"}).file, "-");

  // Repeats add up in the order given, with both ways of attaching the value mixed, and 010 is
  // again ten.
  const auto fetch = ParseCommandLine({"status", "--fetch=-3", "--fetch", "010"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(fetch));
  EXPECT_EQ(std::get<StatusOptions>(std::get<CommandOptions>(fetch)).fetch,
            (std::vector<std::int32_t>{-3, 10}));
}

}  // namespace
}  // namespace zelvor::cli
