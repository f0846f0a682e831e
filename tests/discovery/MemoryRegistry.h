#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace zelvor::testing {

struct MemoryRegistryState;

// Registry values as the registry would store them: UTF-16LE text, with a
// terminating zero unless told otherwise.
std::vector<std::uint8_t> Utf16Bytes(std::string_view utf8, bool terminated = true);
platform::RegistryValue SzValue(std::string_view text, std::uint32_t type = platform::RegSz);
platform::RegistryValue MultiSzValue(std::initializer_list<std::string_view> strings);
platform::RegistryValue DwordValue(std::uint32_t number);
platform::RegistryValue RawValue(std::uint32_t type, std::vector<std::uint8_t> data);
// A value that is there but whose every query fails.
platform::RegistryValue FailingValue();

// HKEY_LOCAL_MACHINE in memory. Key and value names are matched ignoring case
// and listed in the order they were added, as the registry does.
class MemoryRegistry : public platform::Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  // Adds the key and any missing parents.
  void AddKey(std::string_view path);
  void SetValue(std::string_view keyPath, std::string_view name, platform::RegistryValue value);
  // Deletes the key and its subkeys; keys still open on them fail from then on.
  void DeleteKey(std::string_view path);
  void RefuseAccess(std::string_view path, std::uint32_t access);
  // The key stays in its parent's listing but cannot be opened: deleted
  // between being listed and being opened.
  void Vanish(std::string_view path);
  // The key opens, but listing its subkeys or values fails, as for a key
  // deleted right after it was opened.
  void BreakListings(std::string_view path);

  std::unique_ptr<platform::RegistryKey> OpenLocalMachineKey(std::string_view path,
                                                             std::uint32_t access) override;

  // Every open tried, granted or not, in order.
  const std::vector<std::pair<std::string, std::uint32_t>>& OpensTried() const;
  int OpenKeys() const;
  int MostKeysOpenAtOnce() const;

 private:
  std::shared_ptr<MemoryRegistryState> state_;
};

}  // namespace zelvor::testing
