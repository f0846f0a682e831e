#pragma once

#include <filesystem>
#include <string>

#include "ui/cli/ExitStatus.h"
#include "ui/cli/Options.h"

namespace zelvor::cli {

// Each command of the tool; the result is the process's exit status.
int Write(const Options& options);
int Inspect(const Options& options);
int Watch(const Options& options);
int Ports(const Options& options);
int Status(const Options& options);
int Simulate(const Options& options);
int PrintUdevRule(const Options& options);

inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace zelvor::cli
