// A program on the same desktop that does its worst with the loader's status
// channel: it takes the status block's mutex and never gives it back, puts a
// text of its own into the block, and asks every loader for a packet every
// few milliseconds, from the moment one announces itself until it announces
// its end. Called as
//
//   hostile_client LOG INTERVAL_MS
//
// LOG gets "holding" once the mutex is held and the listening window exists,
// then, when a loader has stopped, "requests N" with the number posted while
// it ran. Under Wine's desktop a program's exit status does not reach the
// shell, hence the log.
#include "platform/win32/Win32.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32/UniqueHandle.h"

namespace {

using zelvor::platform::win32::UniqueHandle;

constexpr wchar_t BlockName[] = L"SN_TXBOOT_08092009";
constexpr wchar_t MutexName[] = L"SN_TXBOOT_08092009Mutex";
constexpr DWORD BlockSize = 512;
constexpr WPARAM ServerStarted = 10;
constexpr WPARAM ServerStopped = 11;
constexpr WPARAM RequestPacket = 252;
constexpr UINT_PTR FloodTimer = 1;
constexpr wchar_t PlantedText[] = L"[loader]planted";

UINT serverMessage = 0;
UINT clientMessage = 0;
bool flooding = false;
long requests = 0;
FILE* logFile = nullptr;

void Log(const char* text) {
  std::fprintf(logFile, "%s\n", text);
  std::fflush(logFile);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == serverMessage && wParam == ServerStarted) {
    flooding = true;
    return 0;
  }
  if (message == serverMessage && wParam == ServerStopped) {
    if (flooding) {
      char line[64];
      std::snprintf(line, sizeof line, "requests %ld", requests);
      Log(line);
      ::PostQuitMessage(0);
    }
    flooding = false;
    return 0;
  }
  if (message == WM_TIMER && wParam == FloodTimer) {
    // Posted to every top-level window: the loader's application window is
    // one, and no registration is needed to ask.
    if (flooding && ::PostMessageW(HWND_BROADCAST, clientMessage, RequestPacket, 0)) ++requests;
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  logFile = _wfopen(argv[1], L"w");
  if (logFile == nullptr) return 2;
  const UINT interval = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
  serverMessage = ::RegisterWindowMessageW(L"WM_TELMORAX_SERVER");
  clientMessage = ::RegisterWindowMessageW(L"WM_TELMORAX_CLIENT");

  UniqueHandle mapping(
      ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BlockSize, BlockName));
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, MutexName));
  if (!mapping || !mutex || ::WaitForSingleObject(mutex.get(), 5000) != WAIT_OBJECT_0) {
    Log("FAIL: no block or mutex");
    return 1;
  }
  auto* block = static_cast<wchar_t*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (block == nullptr) {
    Log("FAIL: no view of the block");
    return 1;
  }
  std::wcscpy(block, PlantedText);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ZelvorHostileClient";
  ::RegisterClassW(&windowClass);
  // Top-level, never shown: broadcasts reach it, as they never reach a
  // message-only window.
  HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP, 0, 0,
                                  0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr || ::SetTimer(window, FloodTimer, interval, nullptr) == 0) {
    Log("FAIL: no window or timer");
    return 1;
  }
  Log("holding");
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  ::UnmapViewOfFile(block);
  // Held to the end: the mutex is abandoned when the process goes.
  return 0;
}
