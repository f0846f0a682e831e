#include <cstdio>

#include "platform/win32/Console.h"
#include "ui/cli/CommandLine.h"

// The wide entry point: the narrow argv is in the ANSI code page, which cannot
// hold every file name.
int wmain(int argc, wchar_t** argv) {
  int badArgument = 0;
  const auto args = zelvor::platform::win32::Utf8Arguments(argc, argv, badArgument);
  if (!args) {
    std::fprintf(stderr, "zelvor: argument %d is not valid Unicode\n", badArgument);
    return 2;
  }
  const zelvor::platform::win32::Utf8ConsoleOutput utf8Output;
  return zelvor::cli::Run(*args);
}
