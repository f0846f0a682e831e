/*
 * Turns the argument list into one filled-in options value or one usage error. The first argument
 * selects the command and with it the variant's alternative; a single left-to-right loop then
 * gives the operand to SetOperand and each option's value to the setter in its table row. Rules
 * that span several options wait until the loop has ended, so options may come in any order.
 * Parsing stops at the first problem.
 */
#include "ui/cli/CommandParser.h"

#include <algorithm>

#include "ui/cli/OptionSetters.h"

namespace zelvor::cli {

namespace {

// The alternative chosen here is the one the setters fill and Check inspects. The return after the
// switch serves a value that is no enumerator.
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

// What makes sense only together, once every argument is in.
std::optional<std::string> CheckWrite(const WriteSettings& write) {
  // In 'write --paced f.hex --port sim' the port that makes --paced valid comes last, so the
  // setters cannot test this.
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
        // Searches only the ports before i; find gives the end of that range when nothing matches.
        // For COM5, COM6, COM5 the search at i = 2 stops at index 0, so COM5 is reported.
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

// How many single-character edits (insert, delete, change, swap of two
// neighbours) turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; row 0 is all
  // inserts, column 0 all deletes.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The last two characters are crossed: one swap on top of d[i - 2][j - 2]. So 'wirte' is 1
      // from 'write', not 2.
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
    // The strict comparison keeps the first of equally near names, so table order breaks ties.
    if (distance <= bestDistance && (!best || distance < bestDistance)) {
      best = name;
      bestDistance = distance;
    }
  }
  if (best) return best;
  std::vector<std::string_view> starting;
  for (const std::string_view name : names) {
    // 'comp' is six edits from 'completion' but starts no other command, so it is still suggested.
    // Under three characters, or with two names that match, nothing is.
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
  // A known option that this command does not take is answered with those that do: 'inspect takes
  // no --paced (write, watch and sim do)'.
  if (const OptionSpec* other = FindOption(name)) {
    std::vector<std::string> takers;
    for (const CommandSpec& c : CommandTable()) {
      if (c.listed && Takes(*other, c.id)) takers.emplace_back(c.name);
    }
    std::string who;
    for (std::size_t i = 0; i < takers.size(); ++i) {
      who += (i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ") + takers[i];
    }
    return std::string(command.name) + " takes no " + std::string(name) + " (" + who + " " +
           (takers.size() == 1 ? "does" : "do") + ")";
  }
  // --help has no row in the option table, so it is added by hand. The rest are limited to what
  // this command takes, so that a suggestion can be used.
  std::vector<std::string_view> names{"--help"};
  for (const OptionSpec& option : OptionTable()) {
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
    for (const CommandSpec& c : CommandTable()) names.push_back(c.name);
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
    // A lone '-' is too short to be an option and counts as an operand, as does everything after
    // '--'.
    const bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    // Returns at once, so later arguments are not checked; an error before this one has already
    // been returned.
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
      SetOperand(options, arg);
      operandGiven = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    // Splits at the first '=' only: --trace=a=b gives the value 'a=b'. The name must be cut before
    // the lookup, which compares whole names.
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
      // Takes the next argument whatever it looks like, so '--fetch -1' passes -1 to the setter.
      // An Attached option never gets here: in '--trace LOG' the value stays empty and LOG is read
      // as an operand.
      value = args[++i];
    }
    // An attached value that is empty names no file.
    if ((attached && attached->empty()) || !option->apply(options, value)) {
      return error(optionName + " needs " + NeedsText(*option) + ", not " + Quoted(value));
    }
  }
  // Has to wait for the end of the loop, since the file may follow the options.
  if (!command->operand.empty() && !operandGiven) {
    return error(std::string(command->name) + " needs the HEX file");
  }
  if (auto problem = Check(options)) return error(*problem);
  return options;
}

}  // namespace zelvor::cli
