#pragma once

#include <mutex>
#include <set>
#include <string>

#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {

// Registers a window class the first time it is asked for by its name; the
// class then lasts as long as the program.
inline void RegisterWindowClass(const WNDCLASSEXW& description) {
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  const std::lock_guard lock(mutex);
  if (registered.insert(description.lpszClassName).second) ::RegisterClassExW(&description);
}

// A class description with the fields every window of ours fills.
inline WNDCLASSEXW WindowClassOf(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = procedure;
  description.hInstance = ::GetModuleHandleW(nullptr);
  description.lpszClassName = name;
  return description;
}

// The object a window procedure serves: the creation parameter, kept in the
// window's user data from WM_NCCREATE on; null for the messages before it and
// after the object cleared it.
template <typename Object>
Object* WindowObject(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Object*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace zelvor::platform::win32
