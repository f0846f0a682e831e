/*
 * Turns a Win32 error code into trimmed UTF-8 text, or into its number.
 */
#include "platform/win32/ErrorText.h"

#include <memory>

#include "platform/win32/Utf16.h"

namespace zelvor::platform::win32 {

std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address in buffer, hence the cast; on failure
  // buffer stays null and length is 0.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owner(buffer, &::LocalFree);
  std::wstring_view text(buffer != nullptr ? buffer : L"", length);
  // Trims from the end: "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  auto utf8 = Utf8FromWide(text);
  if (!utf8 || utf8->empty()) return "error " + std::to_string(error);
  return *utf8;
}

}  // namespace zelvor::platform::win32
