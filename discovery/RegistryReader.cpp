/*
 * Keeps at most one registry key open and sends the reads through it, so OpenKeyReadOnly has to
 * succeed before the other methods give results.
 */
#include "discovery/RegistryReader.h"

#include "discovery/RegistryText.h"

namespace zelvor {

bool RegistryReader::OpenKeyReadOnly(std::string_view path) {
  // Released before the first attempt: when all three fail, later reads find no key instead of
  // answering from the previous one.
  key_.reset();
  for (const std::uint32_t access :
       {platform::KeyRead, platform::KeyReadWithoutNotify, platform::KeyQueryValue}) {
    key_ = registry_.OpenLocalMachineKey(path, access);
    if (key_) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> RegistryReader::GetKeyNames() {
  if (!key_) return std::nullopt;
  return key_->SubkeyNames();
}

std::optional<std::vector<std::string>> RegistryReader::GetValueNames() {
  if (!key_) return std::nullopt;
  return key_->ValueNames();
}

std::optional<std::string> RegistryReader::ReadString(std::string_view name) {
  if (!key_) return std::nullopt;
  return RegistryValueText(key_->QueryValue(name));
}

std::vector<std::uint8_t> RegistryReader::ReadRaw(std::string_view name) {
  if (!key_) return {};
  return key_->QueryValueRaw(name);
}

}  // namespace zelvor
