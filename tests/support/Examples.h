#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvor::testing {

// The HEX files of the examples folder, which the tests write and read as a
// user would.
std::filesystem::path ExamplePath(std::string_view name);

// The whole of an example's bytes; throws when it cannot be read, so that a
// missing example fails the test that needs it rather than reading as empty.
std::string ExampleText(std::string_view name);

}  // namespace zelvor::testing
