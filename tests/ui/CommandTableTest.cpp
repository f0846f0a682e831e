/*
 * Checks the command line parser against the same tables that describe its commands and options,
 * then against a list of exact refusals, and checks that the usage and completion texts keep up
 * with those tables. Parsing gives either CommandOptions or a UsageError, and the tests branch on
 * which of the two came back. Because the first and last tests walk the tables, a new command or
 * option is covered without a new case, provided SampleValue has a value that it accepts.
 */
#include "ui/cli/CommandTable.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace zelvor::cli {
namespace {

using Args = std::vector<std::string>;

// A value each option takes, for the checks that run every option.
std::string SampleValue(const OptionSpec& option) {
  // A new option that requires a value and refuses "1" needs its own line here, or the table test
  // fails for each command that lists it.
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
      // Only options that require a value get one; an option whose value may be left out is tried
      // bare.
      if (option.value == OptionValue::Required) args.push_back(SampleValue(option));
      if (!command.operand.empty()) args.emplace_back("blink.hex");
      // Faults and pacing need the simulated board to write into.
      if ((option.group != OptionGroup::Command) && command.name != "sim") {
        args.insert(args.end(), {"--port", "sim"});
      }
      // An option's commands field is a bit set with one bit per command, so this asks whether the
      // option lists this command.
      const bool listed = (option.commands & CommandBit(command.id)) != 0;
      const auto parsed = ParseCommandLine(args);
      if (listed) {
        // The streamed message is evaluated only when the check fails, so std::get<UsageError> is
        // not reached after a successful parse.
        EXPECT_TRUE(std::holds_alternative<CommandOptions>(parsed))
            << std::get<UsageError>(parsed).message;
      } else if (command.id != Command::Help) {
        EXPECT_TRUE(std::holds_alternative<UsageError>(parsed));
      }
    }
  }
}

TEST(CommandTableTest, ArgumentsAreTakenOrRefusedWithAReason) {
  // The messages are compared whole. They quote the argument as typed, so "--port=COM5" appears
  // with its value, while "--port" followed by a missing or bad value appears alone.
  const struct {
    Args args;
    // Empty when accepted.
    std::string error;
  } cases[] = {
      {{}, "no command given"},
      {{"flash"}, "unknown command 'flash'"},
      {{"write"}, "write needs the HEX file"},
      {{"write", "a.hex", "b.hex"}, "unexpected argument 'b.hex'"},
      {{"write", "a.hex", "--port"}, "option --port needs a valid value"},
      {{"write", "a.hex", "--port=COM5"}, "option --port=COM5 needs a valid value"},
      {{"write", "a.hex", "--trace="}, "option --trace= needs a valid value"},
      {{"write", "a.hex", "--trace=x.log"}, ""},
      {{"write", "a.hex", "--timeout", "0"}, "option --timeout needs a valid value"},
      {{"write", "a.hex", "--timeout", "86401"}, "option --timeout needs a valid value"},
      {{"watch", "a.hex", "--settle", "60001"}, "option --settle needs a valid value"},
      {{"write", "a.hex", "--port", "sim", "--latency", "256"},
       "option --latency needs a valid value"},
      {{"write", "a.hex", "--port", "sim", "--vanish-in-frame", "0"},
       "option --vanish-in-frame needs a valid value"},
      {{"write", "a.hex", "--never-answer"},
       "board faults and pacing only apply to a single --port sim"},
      {{"write", "a.hex", "--port", "COM5", "--paced"},
       "board faults and pacing only apply to a single --port sim"},
      {{"write", "a.hex", "--all", "--port", "COM5"}, "--all and --port exclude each other"},
      {{"write", "a.hex", "--port", "COM5", "--port", "sim"}, "--port sim names one board alone"},
      {{"write", "a.hex", "--port", "COM5", "--port", "COM5"}, "--port COM5 is given twice"},
      {{"watch", "a.hex", "--port", "COM5", "--port", "COM6"},
       "watch writes one board: give --port once"},
      {{"watch", "a.hex", "--all"}, "unexpected argument '--all'"},
      {{"inspect", "a.hex", "--port", "COM5"}, "unexpected argument '--port'"},
      {{"status", "--fetch", "x"}, "option --fetch needs a valid value"},
      {{"status", "--fetch", "-2147483648", "--fetch", "0x10"}, ""},
      {{"ports", "--json"}, ""},
      {{"--version"}, ""},
      {{"--version", "--json"}, "unexpected argument '--json'"},
      {{"write", "-h"}, ""},
      {{"write", ""}, ""},  // a file name no write can read, but a file name
  };
  for (const auto& c : cases) {
    std::string line;
    // Each argument is quoted so that an empty one still shows in the trace.
    for (const std::string& arg : c.args) line += "'" + arg + "' ";
    SCOPED_TRACE(line);
    const auto parsed = ParseCommandLine(c.args);
    if (c.error.empty()) {
      EXPECT_TRUE(std::holds_alternative<CommandOptions>(parsed))
          << std::get<UsageError>(parsed).message;
    } else {
      // This has to be an ASSERT, since std::get on the next line would throw if the parse had
      // succeeded.
      ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
      EXPECT_EQ(std::get<UsageError>(parsed).message, c.error);
    }
  }
}

TEST(CommandTableTest, OptionsLandInTheirCommandsOwnOptions) {
  const auto parsed = ParseCommandLine({"write", "a.hex", "--port", "sim", "--refuse-code", "0x40",
                                        "--latency", "4", "--timeout", "1.5", "--json", "--trace"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(parsed));
  // The outer variant holds the options of one command, and std::get throws if the parser filled
  // in those of another.
  const auto& write = std::get<WriteOptions>(std::get<CommandOptions>(parsed)).write;
  EXPECT_EQ(write.file, "a.hex");
  EXPECT_EQ(write.ports, Args{"sim"});
  EXPECT_EQ(write.sim.faults.refuseCodeAt, 0x40u);
  // --paced is not among the arguments, so --latency alone must have switched pacing on. The
  // ASSERT guards the two dereferences below.
  ASSERT_TRUE(write.sim.pacing);
  EXPECT_EQ(write.sim.pacing->latency, std::chrono::milliseconds{4});
  EXPECT_EQ(write.sim.pacing->baud, 115200u) << "the rest of the pacing as --paced has it";
  // The option is given in seconds with a fraction, and 1.5 is stored as 1500 ms.
  EXPECT_EQ(write.timeout, std::chrono::milliseconds{1500});
  EXPECT_TRUE(write.json);
  EXPECT_EQ(write.trace, std::string()) << "--trace alone is standard error";

  // --help turns an otherwise complete inspect command into a request for help, and the file name
  // before it is no error.
  const auto help = ParseCommandLine({"inspect", "a.hex", "--help"});
  ASSERT_TRUE(std::holds_alternative<CommandOptions>(help));
  EXPECT_TRUE(std::holds_alternative<HelpOptions>(std::get<CommandOptions>(help)));
}

TEST(CommandTableTest, UsageAndCompletionNameEveryCommandAndOption) {
  const std::string usage = UsageText();
  const std::string completion = BashCompletion();
  for (const CommandSpec& command : CommandTable()) {
    EXPECT_NE(completion.find(std::string(command.name)), std::string::npos) << command.name;
    // A command that is not listed may be absent from the usage text, but completion must still
    // offer it.
    if (command.listed) {
      EXPECT_NE(usage.find("zelvor " + std::string(command.name)), std::string::npos)
          << command.name;
    }
  }
  for (const OptionSpec& option : OptionTable()) {
    EXPECT_NE(usage.find(std::string(option.name)), std::string::npos) << option.name;
    EXPECT_NE(completion.find(std::string(option.name)), std::string::npos) << option.name;
  }
  // Matches capitals and underscores between two @ signs, the form of a marker in the completion
  // template that should have been replaced.
  EXPECT_FALSE(std::regex_search(completion, std::regex("@[A-Z_]+@")))
      << "a placeholder left unfilled";
}

}  // namespace
}  // namespace zelvor::cli
