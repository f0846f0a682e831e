#include "platform/PortHolders.h"

namespace zelvor::platform {

// Windows names no owner of an open COM port short of a kernel handle dump.
std::filesystem::path ProcessRoot() { return {}; }

std::vector<PortHolder> FindPortHolders(const std::string&, const std::filesystem::path&) {
  return {};
}

}  // namespace zelvor::platform
