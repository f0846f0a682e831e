#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace zelvor {

// Reads HKEY_LOCAL_MACHINE one key at a time: opening a key gives up the one
// opened before, so a walk over thousands of device keys holds one handle.
class RegistryReader {
 public:
  explicit RegistryReader(platform::Registry& registry) : registry_(registry) {}

  // Tries KeyRead, then KeyReadWithoutNotify, then KeyQueryValue.
  bool OpenKeyReadOnly(std::string_view path);

  // Each of these fails when no key is open.
  std::optional<std::vector<std::string>> GetKeyNames();
  std::optional<std::vector<std::string>> GetValueNames();
  std::optional<std::string> ReadString(std::string_view name);
  // The value's data whatever its type; empty when there is none to read.
  std::vector<std::uint8_t> ReadRaw(std::string_view name);

 private:
  platform::Registry& registry_;
  std::unique_ptr<platform::RegistryKey> key_;
};

}  // namespace zelvor
