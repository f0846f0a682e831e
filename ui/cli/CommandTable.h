#pragma once

#include <span>
#include <string_view>

#include "ui/cli/Options.h"

namespace zelvor::cli {

// The command line as tables: each command once, each option once with the
// commands that take it. The parser, the help text and the shell completion
// are all made from these, so they cannot disagree.

enum class Command : unsigned {
  Write,
  Inspect,
  Watch,
  Ports,
  Status,
  Sim,
  UdevRule,
  Completion,
  Version,
  Help,
};

// A set of commands.
using Commands = unsigned;
constexpr Commands CommandBit(Command command) { return 1u << static_cast<unsigned>(command); }

struct CommandSpec {
  Command id;
  // As typed: "write", "--version".
  std::string_view name;
  // The operand it takes ("FILE"), or empty.
  std::string_view operand;
  // One line for the tool's list of commands.
  std::string_view summary;
  // For the command's own help; wrapped to its width.
  std::string_view description;
  // A command with a help of its own and options; --version and --help are
  // not.
  bool listed;
};

enum class OptionValue {
  None,      // --json
  Required,  // --port PORT
  Attached,  // --trace or --trace=LOG
};
// What the shell offers for the option's value.
enum class ValueCompletion { Nothing, Port, File };
// Where the help text lists the option.
enum class OptionGroup { Command, BoardFault, Pacing };

struct OptionSpec {
  std::string_view name;
  OptionValue value = OptionValue::None;
  // "PORT", "LOG"; empty for a flag.
  std::string_view valueName;
  Commands commands = 0;
  std::string_view help;
  // What a valid value is, limits included, for the error that names it:
  // "a number of seconds, more than 0 and at most 86400".
  std::string_view needs;
  // Stores the value into the command's options; false when the value is
  // not valid for the option.
  bool (*apply)(CommandOptions& options, std::string_view value) = nullptr;
  OptionGroup group = OptionGroup::Command;
  // The commands that take it more than once.
  Commands repeatable = 0;
  ValueCompletion completion = ValueCompletion::Nothing;
};

std::span<const CommandSpec> CommandTable();
std::span<const OptionSpec> OptionTable();

// The command of that name as typed ("-h" is --help's), or nullptr.
const CommandSpec* FindCommand(std::string_view name);
// The option of that name, whichever commands take it, or nullptr.
const OptionSpec* FindOption(std::string_view name);
bool Takes(const OptionSpec& option, Command command);

}  // namespace zelvor::cli
