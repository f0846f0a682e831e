/*
 * Converts the wide command line to UTF-8 and keeps the console's output in UTF-8 for an object's
 * lifetime.
 */
#include "platform/win32/Console.h"

#include "platform/win32/Utf16.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {

std::optional<std::vector<std::string>> Utf8Arguments(int argc, wchar_t** argv, int& badArgument) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    auto arg = Utf8FromWide(argv[i]);
    if (!arg) {
      badArgument = i;
      return std::nullopt;
    }
    args.push_back(std::move(*arg));
  }
  return args;
}

Utf8ConsoleOutput::Utf8ConsoleOutput() : original_(::GetConsoleOutputCP()) {
  // GetConsoleOutputCP gives 0 on failure; then, or when the page is already UTF-8, changed_ stays
  // false and the destructor restores nothing.
  if (original_ != 0 && original_ != CP_UTF8) changed_ = ::SetConsoleOutputCP(CP_UTF8) != 0;
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
  if (changed_) ::SetConsoleOutputCP(original_);
}

}  // namespace zelvor::platform::win32
