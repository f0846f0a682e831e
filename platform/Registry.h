#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvor::platform {

// The registry's own numbers for the value types discovery tells apart.
inline constexpr std::uint32_t RegSz = 1;
inline constexpr std::uint32_t RegExpandSz = 2;
inline constexpr std::uint32_t RegBinary = 3;
inline constexpr std::uint32_t RegDword = 4;
inline constexpr std::uint32_t RegMultiSz = 7;

// The access masks a read-only key is opened with, in the order they are
// tried: some keys refuse KEY_NOTIFY to those who are not administrators.
inline constexpr std::uint32_t KeyRead = 0x20019;
inline constexpr std::uint32_t KeyReadWithoutNotify = 0x20009;
inline constexpr std::uint32_t KeyQueryValue = 0x1;

struct RegistryValue {
  enum class Status { Found, Missing, Failed };
  Status status = Status::Missing;
  std::uint32_t type = 0;
  // Exactly the bytes the registry handed back: no terminator is added, none
  // is promised, and the count may be odd.
  std::vector<std::uint8_t> data;
};

// One open key. Names are UTF-8; a name that is not valid UTF-16 in the
// registry could not be opened by its path again, so listings leave it out.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // In the registry's order of enumeration; nothing when the listing fails,
  // for instance because the key was deleted after it was opened.
  virtual std::optional<std::vector<std::string>> SubkeyNames() = 0;
  virtual std::optional<std::vector<std::string>> ValueNames() = 0;

  // The value's type and whole data, however large.
  virtual RegistryValue QueryValue(std::string_view name) = 0;

  // One call for the size, and a second for the data only when that size is
  // more than 1 byte. Empty when the value is missing or either call fails,
  // whatever its type.
  virtual std::vector<std::uint8_t> QueryValueRaw(std::string_view name) = 0;
};

// Keys under HKEY_LOCAL_MACHINE, read-only.
class Registry {
 public:
  virtual ~Registry() = default;

  // The key at path (names joined with '\'), opened with exactly this access
  // mask; nothing when it is missing or the mask is refused.
  virtual std::unique_ptr<RegistryKey> OpenLocalMachineKey(std::string_view path,
                                                           std::uint32_t access) = 0;
};

// Windows only: the system's registry.
std::unique_ptr<Registry> CreateRegistry();

}  // namespace zelvor::platform
