#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvor::platform::win32 {

// Conversions between the program's UTF-8 and the UTF-16 of the wide Win32
// calls. Nothing when the text is not valid in its encoding, so that a broken
// name fails instead of naming something else.
std::optional<std::wstring> WideFromUtf8(std::string_view text);
std::optional<std::string> Utf8FromWide(std::wstring_view text);

}  // namespace zelvor::platform::win32
