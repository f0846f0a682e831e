// How long the engine's pumping waits last on this machine's message loop,
// above all the 1 ms pause after each of the 256 EEPROM frames, beside what a
// plain window timer asked for the same 1 ms gives. Prints figures; judges
// nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "platform/EventQueue.h"
#include "platform/win32/Win32.h"
#include "ui/cli/views/TerminalLoaderView.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Takes its own copy, so sorting leaves the caller's samples in order. There must be at least one
// sample: front, back and both indexes read into the vector unchecked. The indexes round down and
// do not interpolate: 256 samples give median index 128 and p95 index 243, while with 3 samples
// p95 is index 2, the same as the maximum.
void Report(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double total = 0;
  for (double sample : samples) total += sample;
  std::printf("%-34s n=%4zu  min %7.2f  median %7.2f  p95 %7.2f  max %7.2f  total %8.1f ms\n", what,
              samples.size(), samples.front(), samples[samples.size() / 2],
              samples[samples.size() * 95 / 100], samples.back(), total);
}

std::vector<double> TimeDelayMs(zelvor::TfrmBootloader& frm, int milliseconds, int count) {
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    frm.DelayMs(milliseconds);
    samples.push_back(Milliseconds(Clock::now() - start).count());
  }
  return samples;
}

// A window timer asked for 1 ms, pumped the same way, for comparison.
std::vector<double> TimeWindowTimer(int count) {
  // Static because the window procedure below is a lambda without captures, the only kind that
  // converts to a plain function pointer.
  static bool ticked = false;
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) ticked = true;
    return ::DefWindowProcW(window, message, wParam, lParam);
  };
  description.hInstance = ::GetModuleHandleW(nullptr);
  description.lpszClassName = L"ZelvorDelayBenchmark";
  ::RegisterClassExW(&description);
  // A message-only window is never shown, yet its timer messages still reach the procedure through
  // DispatchMessageW.
  const HWND window = ::CreateWindowExW(0, description.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, description.hInstance, nullptr);
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    ticked = false;
    const auto start = Clock::now();
    ::SetTimer(window, 1, 1, nullptr);
    // The flag, not the wait's result, ends the loop: other messages or the 1000 ms limit only
    // bring another look.
    while (!ticked) {
      ::MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    ::KillTimer(window, 1);
    samples.push_back(Milliseconds(Clock::now() - start).count());
  }
  ::DestroyWindow(window);
  return samples;
}

}  // namespace

int main() {
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) return 1;
  {
    // The inner block destroys the bootloader, pump, queue and view, in that order, before the
    // sink they may still use is closed.
    zelvor::cli::TerminalLoaderView view(sink, false);
    const auto queue = zelvor::platform::CreateEventQueue();
    zelvor::MessagePump pump(*queue);
    pump.SetLookInterval(zelvor::PumpLookInterval);
    // The factory yields a null port, which is enough here because only DelayMs is called.
    zelvor::TfrmBootloader frm(view, pump,
                               [] { return std::unique_ptr<zelvor::platform::SerialPort>(); });

    constexpr int EepromFrames = 256;
    Report("DelayMs(1), one per EEPROM frame", TimeDelayMs(frm, 1, EepromFrames));
    // With 64 samples against 256 above, compare the medians, not the totals.
    Report("window timer asked for 1 ms", TimeWindowTimer(64));
    Report("DelayMs(20), reset pulse", TimeDelayMs(frm, 20, 20));
    Report("DelayMs(500), error pause", TimeDelayMs(frm, 500, 3));
  }
  std::fclose(sink);
  return 0;
}
