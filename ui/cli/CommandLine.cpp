/*
 * Parses the arguments once, then either reports a usage error or hands the typed options to the
 * RunCommand overload for their type, whose result becomes the exit status. The version, help and
 * completion commands, which only print text, are here too.
 */
#include "ui/cli/CommandLine.h"

#include <cstdio>

#include "ui/cli/BashCompletion.h"
#include "ui/cli/CommandParser.h"
#include "ui/cli/Commands.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/HelpText.h"

#ifndef ZELVOR_VERSION
#error "the build gives the version"
#endif

namespace zelvor::cli {

bool ArgumentsAccepted(const std::vector<std::string>& args) {
  return std::holds_alternative<CommandOptions>(ParseCommandLine(args));
}

int Run(const std::vector<std::string>& args) {
  const auto parsed = ParseCommandLine(args);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    // Goes to standard error, so standard output stays free for what a command prints.
    std::fprintf(stderr, "zelvor: %s\n%s\n", error->message.c_str(), UsageHint(*error).c_str());
    return ExitCode(ExitStatus::Usage);
  }
  return std::visit([](const auto& options) { return RunCommand(options); },
                    std::get<CommandOptions>(parsed));
}

int RunCommand(const VersionOptions&) {
  std::printf("zelvor %s\n", ZELVOR_VERSION);
  return ExitCode(ExitStatus::Written);
}

int RunCommand(const HelpOptions& options) {
  std::fputs(UsageText(options.command).c_str(), stdout);
  return ExitCode(ExitStatus::Written);
}

int RunCommand(const CompletionOptions&) {
  std::fputs(BashCompletion().c_str(), stdout);
  // The script may still sit in the buffer; flushing here turns a failed write, such as on a full
  // disk, into Failed.
  return std::fflush(stdout) == 0 ? ExitCode(ExitStatus::Written) : ExitCode(ExitStatus::Failed);
}

}  // namespace zelvor::cli
