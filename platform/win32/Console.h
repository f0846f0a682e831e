#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvor::platform::win32 {

// The program's arguments, without its name, in UTF-8; nothing, with the
// index of the culprit, when one is not valid UTF-16.
std::optional<std::vector<std::string>> Utf8Arguments(int argc, wchar_t** argv, int& badArgument);

// Status texts and paths are UTF-8; the console shows them as such only in
// its UTF-8 code page. The console keeps the page after the program ends, so
// the one it had is put back.
class Utf8ConsoleOutput {
 public:
  Utf8ConsoleOutput();
  ~Utf8ConsoleOutput();
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

 private:
  unsigned original_;
  bool changed_ = false;
};

}  // namespace zelvor::platform::win32
