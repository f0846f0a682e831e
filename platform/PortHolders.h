#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelvor::platform {

// A process that has a port open.
struct PortHolder {
  long pid = 0;
  // The program's name as the system keeps it (15 characters at most on Linux).
  std::string name;

  bool operator==(const PortHolder&) const = default;
};

// Where the system shows its processes' open files: /proc on Linux; empty
// where it shows none.
std::filesystem::path ProcessRoot();

// The processes under processRoot with portName open, by the port's real path,
// in the order of their IDs; those this user may not look into are left out.
// Empty where the system cannot tell.
std::vector<PortHolder> FindPortHolders(const std::string& portName,
                                        const std::filesystem::path& processRoot);

}  // namespace zelvor::platform
