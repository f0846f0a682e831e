#include "platform/Collation.h"

#include <climits>

#include "platform/win32/Utf16.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform {
namespace {

int CompareBytes(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
  const auto wideA = win32::WideFromUtf8(a);
  const auto wideB = win32::WideFromUtf8(b);
  // Names that cannot be compared by the locale still need a fixed place, or
  // the sorted list they go into stops being sorted.
  if (!wideA || !wideB || wideA->size() > INT_MAX || wideB->size() > INT_MAX) {
    return CompareBytes(a, b);
  }
  const int result = ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wideA->data(),
                                       static_cast<int>(wideA->size()), wideB->data(),
                                       static_cast<int>(wideB->size()), nullptr, nullptr, 0);
  if (result == 0) return CompareBytes(a, b);
  return result - CSTR_EQUAL;
}

}  // namespace zelvor::platform
