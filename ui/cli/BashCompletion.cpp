/*
 * Builds the bash completion script by filling the placeholders of a template from the command and
 * option tables, so names and options are not repeated here. The value arms are grouped by what
 * completes them, the option lists by command. Each Replace works on the same string, in turn.
 */
#include "ui/cli/BashCompletion.h"

#include <string>
#include <vector>

#include "ui/cli/BashCompletionTemplate.h"
#include "ui/cli/CommandTable.h"

namespace zelvor::cli {

namespace {

std::string Joined(const std::vector<std::string>& words, std::string_view between) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += between;
    out += word;
  }
  return out;
}

// Replaces the first occurrence only. The placeholder must be in the text: otherwise find gives
// npos and replace throws std::out_of_range.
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
  // The colon is bash's command that does nothing, so such an option still has its arm but
  // suggests no value.
  return ":";
}

}  // namespace

std::string BashCompletion() {
  std::string script(BashCompletionTemplate);
  std::vector<std::string> commands;
  for (const CommandSpec& command : CommandTable()) commands.emplace_back(command.name);
  Replace(script, "@COMMANDS@", Joined(commands, " "));

  std::string attached;
  std::string values;
  // Options completed alike share one case arm, with their names joined by " | ". A new completion
  // kind has to be added to this list to get an arm.
  for (const ValueCompletion completion :
       {ValueCompletion::Port, ValueCompletion::File, ValueCompletion::Nothing}) {
    std::vector<std::string> takingValue;
    std::vector<std::string> takingAttached;
    for (const OptionSpec& option : OptionTable()) {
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
  // Drops the newline after the last arm; the test matters because pop_back on an empty string is
  // undefined.
  if (!attached.empty()) attached.pop_back();
  if (!values.empty()) values.pop_back();
  Replace(script, "@ATTACHED@", attached);
  Replace(script, "@VALUES@", values);

  std::string perCommand;
  for (const CommandSpec& command : CommandTable()) {
    if (!command.listed) continue;
    std::vector<std::string> words;
    for (const OptionSpec& option : OptionTable()) {
      if (!Takes(option, command.id)) continue;
      words.emplace_back(option.name);
      // An option with an attached value is offered both bare and with "=", so --x adds "--x --x="
      // to the words.
      if (option.value == OptionValue::Attached) words.push_back(std::string(option.name) + "=");
    }
    perCommand += "    " + std::string(command.name) + ")\n      options=\"" + Joined(words, " ") +
                  "\"\n" + (command.operand.empty() ? "" : "      takesFile=1\n") + "      ;;\n";
  }
  // Relies on at least one listed command, so that there is a final newline to drop.
  perCommand.pop_back();
  Replace(script, "@COMMAND_OPTIONS@", perCommand);
  return script;
}

}  // namespace zelvor::cli
