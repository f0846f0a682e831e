// Registry values as text from any bytes, as REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ data: bounded by the bytes given, whatever they claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "discovery/RegistryText.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (const std::uint32_t type :
       {zelvor::platform::RegSz, zelvor::platform::RegExpandSz, zelvor::platform::RegMultiSz}) {
    zelvor::platform::RegistryValue value;
    value.status = zelvor::platform::RegistryValue::Status::Found;
    value.type = type;
    value.data = bytes;
    zelvor::RegistryValueText(value);
  }
  const auto first = zelvor::FirstRegistryString(bytes);
  zelvor::CleanHardwareId(first);
  return 0;
}
