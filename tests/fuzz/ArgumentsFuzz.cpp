// The command line's argument reader over any arguments: NUL-separated
// strings of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/cli/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  zelvor::cli::ArgumentsAccepted(args);
  return 0;
}
