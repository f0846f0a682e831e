/*
 * Turns the command, option and exit status tables into help texts, which are returned as strings;
 * nothing is printed here. UsageText picks a listed command's help or the tool's, and both end
 * with the same exit status and environment lines. The options in a command's help follow from
 * Takes and each option's group, so the tables decide what is shown. Wrapped breaks prose into
 * lines and has to be told how many columns the caller has already filled.
 */
#include "ui/cli/HelpText.h"

#include <algorithm>
#include <vector>

#include "ui/cli/ExitStatus.h"

namespace zelvor::cli {

// With no command in the error there is no command help to point to, so the hint names the tool's
// own.
std::string UsageHint(const UsageError& error) {
  if (error.command.empty()) return "See 'zelvor --help' for the commands.";
  return "See 'zelvor " + error.command + " --help' for its options.";
}

namespace {

// A word wider than the room on a line is not split, so such a line runs past this.
constexpr std::size_t HelpWidth = 79;

// text wrapped at HelpWidth, each line indented by indent; the first line
// continues whatever the caller has written, which took `used` columns.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t used) {
  std::string out;
  std::size_t column = used;
  // Starts true although the caller's text is on the line: the first word follows it without a
  // space and is never moved down.
  bool lineEmpty = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == text.npos ? std::string_view() : text.substr(space + 1);
    // The 1 is the space before the word: at column 75 a word of three letters ends at 79 and
    // stays, one of four goes to the next line.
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

// Items are placed whole and not through Wrapped, which could break "[--name VALUE]" at its space.
// Fault and pacing options show as one placeholder each, however many the command takes.
std::string CommandSynopsis(const CommandSpec& command) {
  const std::string head = "  zelvor " + std::string(command.name);
  std::vector<std::string> items;
  if (!command.operand.empty()) items.emplace_back(command.operand);
  bool faults = false;
  bool pacing = false;
  for (const OptionSpec& option : OptionTable()) {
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
    // A line without an item is indent - 1 long, so the first test keeps an item wider than the
    // line from leaving a blank line above it.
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
    // width is the longest synopsis, so the count is never below 2: with a longest of 20, a
    // synopsis of 12 gets 10 spaces.
    line.append(width + 2 - Synopsis(*option).size(), ' ');
    out += line + Wrapped(option->help, indent + width + 2, line.size());
  }
  return out;
}

// The pointers lead into the option table, which has to outlive them. Takes is not asked, so a
// command that takes one option of the group lists them all.
std::vector<const OptionSpec*> GroupOptions(OptionGroup group) {
  std::vector<const OptionSpec*> options;
  for (const OptionSpec& option : OptionTable()) {
    if (option.group == group) options.push_back(&option);
  }
  return options;
}

// The block every help ends with, from the table the exit status is made by.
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
  for (const CommandSpec& command : CommandTable()) width = std::max(width, command.name.size());
  for (const CommandSpec& command : CommandTable()) {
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
  for (const OptionSpec& option : OptionTable()) {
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

// A name that fits no listed command gets the tool's help, not an error.
std::string UsageText(std::string_view command) {
  for (const CommandSpec& entry : CommandTable()) {
    if (entry.listed && entry.name == command) return CommandUsage(entry);
  }
  return ToolUsage();
}
}  // namespace zelvor::cli
