#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/Utf16.h"
#include "platform/win32/Win32.h"
#include "ui/cli/CommandLine.h"

namespace {

// Status texts and paths are UTF-8; the console shows them as such only in
// its UTF-8 code page. The console keeps the page after we end, so the one it
// had is put back.
class Utf8ConsoleOutput {
 public:
  Utf8ConsoleOutput() : original_(::GetConsoleOutputCP()) {
    if (original_ != 0 && original_ != CP_UTF8) changed_ = ::SetConsoleOutputCP(CP_UTF8) != 0;
  }
  ~Utf8ConsoleOutput() {
    if (changed_) ::SetConsoleOutputCP(original_);
  }
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

 private:
  UINT original_;
  bool changed_ = false;
};

}  // namespace

// The wide entry point: the narrow argv is in the ANSI code page, which cannot
// hold every file name.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    auto arg = zelvor::platform::win32::Utf8FromWide(argv[i]);
    if (!arg) {
      std::fprintf(stderr, "zelvor: argument %d is not valid Unicode\n", i);
      return 2;
    }
    args.push_back(std::move(*arg));
  }
  const Utf8ConsoleOutput utf8Output;
  return zelvor::cli::Run(args);
}
