/*
 * Finds the example HEX files under the compiled-in folder ZELVOR_EXAMPLES_DIR and reads them
 * whole in binary mode, so that tests get the exact bytes, line ends included.
 */
#include "tests/support/Examples.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zelvor::testing {

std::filesystem::path ExamplePath(std::string_view name) {
  return std::filesystem::path(ZELVOR_EXAMPLES_DIR) / name;
}

std::string ExampleText(std::string_view name) {
  const std::filesystem::path path = ExamplePath(name);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the example " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace zelvor::testing
