/*
 * Ties a registry key's lifetime to a C++ object that can be moved but not copied, with every
 * close going through reset.
 */
#pragma once

#include <utility>

#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {

// Owns an open registry key and closes it once.
class UniqueKey {
 public:
  UniqueKey() = default;
  explicit UniqueKey(HKEY key) : key_(key) {}
  // Leaves the source null, so its destructor closes nothing.
  UniqueKey(UniqueKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  UniqueKey& operator=(UniqueKey&& other) noexcept {
    if (this != &other) reset(std::exchange(other.key_, nullptr));
    return *this;
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() { reset(); }

  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  void reset(HKEY key = nullptr) {
    // Null means no key, so an empty object skips the close.
    if (key_) ::RegCloseKey(key_);
    key_ = key;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace zelvor::platform::win32
