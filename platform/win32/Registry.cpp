#include "platform/Registry.h"

#include <algorithm>
#include <functional>

#include "platform/win32/UniqueKey.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform {
namespace {

using win32::UniqueKey;

// The registry's own limits on name lengths, in characters without the zero.
constexpr DWORD MaxKeyNameLength = 255;
constexpr DWORD MaxValueNameLength = 16383;
// A value that keeps growing between the size query and the read is given up
// after this many reads rather than chased.
constexpr int MaxValueReads = 4;

using EnumerateName = std::function<LSTATUS(DWORD index, wchar_t* name, DWORD* length)>;

// Lists count names, at most as long as the key said its longest was. A name
// added since the count was taken may be longer; it gets one more try with
// the largest buffer a name can need.
std::optional<std::vector<std::string>> ListNames(DWORD count, DWORD longest, DWORD limit,
                                                  const EnumerateName& enumerate) {
  std::vector<wchar_t> buffer(std::min(longest, limit) + 1);
  std::vector<std::string> names;
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    LSTATUS status = enumerate(index, buffer.data(), &length);
    if (status == ERROR_MORE_DATA && buffer.size() < limit + 1) {
      buffer.resize(limit + 1);
      length = static_cast<DWORD>(buffer.size());
      status = enumerate(index, buffer.data(), &length);
    }
    // Fewer names than counted: some were deleted meanwhile.
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return std::nullopt;
    const std::wstring_view name(buffer.data(), std::min<std::size_t>(length, buffer.size()));
    // A name holding a zero can be made below the Win32 API but not opened
    // through it: the path would stop at the zero and name another key.
    if (name.find(L'\0') != std::wstring_view::npos) continue;
    if (auto utf8 = win32::Utf8FromWide(name)) names.push_back(std::move(*utf8));
  }
  return names;
}

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(UniqueKey key) : key_(std::move(key)) {}

  std::optional<std::vector<std::string>> SubkeyNames() override {
    DWORD count = 0;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return ListNames(count, longest, MaxKeyNameLength,
                     [&](DWORD index, wchar_t* name, DWORD* length) {
                       return ::RegEnumKeyExW(key_.get(), index, name, length, nullptr, nullptr,
                                              nullptr, nullptr);
                     });
  }

  std::optional<std::vector<std::string>> ValueNames() override {
    DWORD count = 0;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                           &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return ListNames(count, longest, MaxValueNameLength,
                     [&](DWORD index, wchar_t* name, DWORD* length) {
                       return ::RegEnumValueW(key_.get(), index, name, length, nullptr, nullptr,
                                              nullptr, nullptr);
                     });
  }

  RegistryValue QueryValue(std::string_view name) override {
    using Status = RegistryValue::Status;
    const auto wideName = WideName(name);
    if (!wideName) return {Status::Failed};
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status =
        ::RegQueryValueExW(key_.get(), wideName->c_str(), nullptr, &type, nullptr, &size);
    for (int read = 0; read < MaxValueReads; ++read) {
      if (status == ERROR_FILE_NOT_FOUND) return {Status::Missing};
      if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return {Status::Failed};
      // Never a null buffer here: with one, the call reports success and a
      // size even when the value grew, and the data would be lost unnoticed.
      std::vector<std::uint8_t> data(std::max<DWORD>(size, 1));
      DWORD got = static_cast<DWORD>(data.size());
      status = ::RegQueryValueExW(key_.get(), wideName->c_str(), nullptr, &type, data.data(), &got);
      if (status == ERROR_SUCCESS) {
        data.resize(std::min<std::size_t>(got, data.size()));
        return {Status::Found, type, std::move(data)};
      }
      size = got;
    }
    return {Status::Failed};
  }

  std::vector<std::uint8_t> QueryValueRaw(std::string_view name) override {
    const auto wideName = WideName(name);
    if (!wideName) return {};
    DWORD size = 0;
    if (::RegQueryValueExW(key_.get(), wideName->c_str(), nullptr, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size <= 1) {
      return {};
    }
    std::vector<std::uint8_t> data(size);
    DWORD got = size;
    // A value grown since the first call does not fit; what the buffer then
    // holds is undefined, so nothing of it is used.
    if (::RegQueryValueExW(key_.get(), wideName->c_str(), nullptr, nullptr, data.data(), &got) !=
        ERROR_SUCCESS) {
      return {};
    }
    data.resize(std::min<std::size_t>(got, data.size()));
    return data;
  }

 private:
  // A zero inside the name would end it early and query another value.
  static std::optional<std::wstring> WideName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    return win32::WideFromUtf8(name);
  }

  UniqueKey key_;
};

class Win32Registry : public Registry {
 public:
  std::unique_ptr<RegistryKey> OpenLocalMachineKey(std::string_view path,
                                                   std::uint32_t access) override {
    if (path.find('\0') != std::string_view::npos) return nullptr;
    const auto widePath = win32::WideFromUtf8(path);
    if (!widePath) return nullptr;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, widePath->c_str(), 0, access, &key) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<Win32RegistryKey>(UniqueKey(key));
  }
};

}  // namespace

std::unique_ptr<Registry> CreateRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace zelvor::platform
