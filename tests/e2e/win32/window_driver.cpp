// Drives ZelvorBootloader.exe from outside, as a user or a screen reader
// would: finds its window by caption, its controls by class and text, reads
// them with WM_GETTEXT, presses buttons with BM_CLICK and keys on the
// keyboard. Called as
//
//   window_driver LOG PROGRAM [--arg ARGUMENT] STEP...
//   window_driver LOG --attach STEP...
//
// the second for a loader that another program started, which it leaves
// running if the steps do not end it; with the steps
//
//   status TEXT    wait until the status line reads TEXT
//   file-box TEXT  the file box reads TEXT
//   click CAPTION  press the button with that caption (with its "&")
//   key NAME       press and release Tab or Enter on the keyboard, which
//                  the window system gives to the control with the focus
//   type TEXT      characters to the control that has the focus
//   close          a close request from the window system (WM_CLOSE)
//   hold MS        the window stays open and its status line unchanged
//   mark FILE      create FILE, then wait until someone removes it
//   exit CODE      wait until the program ends with exit status CODE
//
// The verdict, "PASS" or "FAIL: why", is the last line of LOG: under Wine's
// desktop the driver's own exit status does not reach the shell.
#include "platform/win32/Win32.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/UniqueHandle.h"

namespace {

using zelvor::platform::win32::UniqueHandle;

constexpr wchar_t Caption[] = L"Zelvor Bootloader";
constexpr DWORD PollMs = 50;
// Generous for a loaded machine running Wine; only a hang reaches it.
constexpr DWORD GiveUpMs = 60000;

std::FILE* logFile = nullptr;

void Log(const std::wstring& line) {
  std::fprintf(logFile, "%ls\n", line.c_str());
  std::fflush(logFile);
}

struct Failure : std::runtime_error {
  explicit Failure(const std::wstring& why) : std::runtime_error("failure"), text(why) {}
  std::wstring text;
};

class Program {
 public:
  // The loader that some other program started: the first visible window
  // with the caption, whoever made it.
  Program() = default;

  Program(const std::wstring& path, const std::wstring* argument) {
    std::wstring commandLine = L"\"" + path + L"\"";
    if (argument != nullptr) commandLine += L" \"" + *argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info)) {
      throw Failure(L"cannot start " + path);
    }
    process_.reset(info.hProcess);
    UniqueHandle thread(info.hThread);
    processId_ = info.dwProcessId;
  }

  HANDLE Process() const { return process_.get(); }
  bool Started() const { return static_cast<bool>(process_); }

  // The program's visible window with the caption; the hidden application
  // window has the same title.
  HWND Window() {
    if (window_ != nullptr && ::IsWindow(window_)) return window_;
    struct Search {
      DWORD processId;
      HWND found;
    } search{processId_, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* search = reinterpret_cast<Search*>(data);
          DWORD processId = 0;
          ::GetWindowThreadProcessId(window, &processId);
          wchar_t text[64] = {};
          ::GetWindowTextW(window, text, 64);
          if ((search->processId == 0 || processId == search->processId) &&
              ::IsWindowVisible(window) && std::wstring(text) == Caption) {
            search->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    window_ = search.found;
    if (window_ != nullptr && !process_) Attach(window_);
    return window_;
  }

  bool Ended() const {
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
  }

 private:
  void Attach(HWND window) {
    ::GetWindowThreadProcessId(window, &processId_);
    process_.reset(
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId_));
    if (!process_) throw Failure(L"cannot follow the loader's process");
  }

  UniqueHandle process_;
  DWORD processId_ = 0;
  HWND window_ = nullptr;
};

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  std::wstring text = name;
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// What a screen reader reads: the text the control gives for WM_GETTEXT.
bool ReadText(HWND window, std::wstring& text) {
  wchar_t buffer[1024] = {};
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 2000, &length)) {
    return false;
  }
  text.assign(buffer, length);
  return true;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// The status line is the window's centred label.
HWND StatusLine(HWND window) {
  for (HWND child : Children(window)) {
    if (ClassOf(child) == L"static" &&
        (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_CENTER) {
      return child;
    }
  }
  return nullptr;
}

HWND ChildByClassAndText(HWND window, const std::wstring& className, const std::wstring* text) {
  for (HWND child : Children(window)) {
    std::wstring childText;
    if (ClassOf(child) != className) continue;
    if (text == nullptr || (ReadText(child, childText) && childText == *text)) return child;
  }
  return nullptr;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus != nullptr ? info.hwndFocus : window;
}

class Driver {
 public:
  explicit Driver(Program& program) : program_(program) {}

  HWND Window() {
    for (DWORD waited = 0; waited < GiveUpMs; waited += PollMs) {
      if (const HWND window = program_.Window()) return window;
      if (program_.Ended()) throw Failure(L"the program ended without a window");
      ::Sleep(PollMs);
    }
    throw Failure(L"no window captioned Zelvor Bootloader");
  }

  std::wstring Status() {
    const HWND status = StatusLine(Window());
    if (status == nullptr) throw Failure(L"no status line");
    std::wstring text;
    ReadText(status, text);
    return text;
  }

  void WaitForStatus(const std::wstring& expected) {
    std::wstring seen;
    for (DWORD waited = 0; waited < GiveUpMs; waited += PollMs) {
      if (program_.Ended()) break;
      seen = Status();
      if (seen == expected) return;
      ::Sleep(PollMs);
    }
    throw Failure(L"status line '" + seen + L"', expected '" + expected + L"'");
  }

  void Click(const std::wstring& caption) {
    const HWND button = ChildByClassAndText(Window(), L"button", &caption);
    if (button == nullptr) throw Failure(L"no button " + caption);
    ::PostMessageW(button, BM_CLICK, 0, 0);
  }

  // Through the system's input queue, as the keyboard's keys come: the
  // window system decides where they go, so a window that has lost track of
  // its focus fails here as it fails a user.
  void Key(const std::wstring& name) {
    WORD key = 0;
    if (name == L"Tab") key = VK_TAB;
    if (name == L"Enter") key = VK_RETURN;
    if (key == 0) throw Failure(L"unknown key " + name);
    const HWND window = Window();
    // Keys go to the foreground window, which the loader becomes when it is
    // shown.
    WaitUntil([&] { return ::GetForegroundWindow() == window; },
              L"the loader is not the foreground window");
    const HWND focus = FocusOf(window);
    INPUT press[2] = {};
    for (INPUT& input : press) {
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = key;
      input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    }
    press[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (::SendInput(2, press, sizeof(INPUT)) != 2) throw Failure(L"the keyboard took no key");
    // Tab is done when the focus has moved; what Enter does, the next step
    // waits for.
    if (key == VK_TAB) WaitUntil([&] { return FocusOf(window) != focus; }, L"Tab moved nothing");
  }

  void Type(const std::wstring& text) {
    const HWND focus = FocusOf(Window());
    if (ClassOf(focus) != L"edit") throw Failure(L"the focus is not on the file box");
    std::wstring before;
    ReadText(focus, before);
    for (wchar_t c : text) ::PostMessageW(focus, WM_CHAR, c, 1);
    WaitUntil(
        [&] {
          std::wstring now;
          return ReadText(focus, now) && now == before + text;
        },
        L"the file box did not take the text");
  }

  void ExpectFileBox(const std::wstring& expected) {
    const HWND box = ChildByClassAndText(Window(), L"edit", nullptr);
    std::wstring text;
    if (box == nullptr || !ReadText(box, text)) throw Failure(L"no file box");
    if (text != expected) throw Failure(L"file box '" + text + L"', expected '" + expected + L"'");
  }

  void Hold(DWORD ms) {
    const std::wstring before = Status();
    if (::WaitForSingleObject(program_.Process(), ms) == WAIT_OBJECT_0) {
      throw Failure(L"the program ended");
    }
    const std::wstring after = Status();
    if (after != before)
      throw Failure(L"status line went from '" + before + L"' to '" + after + L"'");
  }

  void Exit(DWORD expected) {
    // An attached driver follows the loader from its window on.
    if (!program_.Started()) Window();
    if (::WaitForSingleObject(program_.Process(), GiveUpMs) != WAIT_OBJECT_0) {
      throw Failure(L"the program did not end");
    }
    DWORD code = 0;
    ::GetExitCodeProcess(program_.Process(), &code);
    if (code != expected) throw Failure(L"exit status " + std::to_wstring(code));
  }

 private:
  template <typename Condition>
  void WaitUntil(Condition done, const std::wstring& otherwise) {
    for (DWORD waited = 0; waited < GiveUpMs; waited += PollMs) {
      if (done()) return;
      ::Sleep(PollMs);
    }
    throw Failure(otherwise);
  }

  Program& program_;
};

void RunSteps(int argc, wchar_t** argv) {
  if (argc < 3) {
    throw Failure(
        L"usage: window_driver LOG PROGRAM [--arg ARGUMENT] STEP... | LOG --attach STEP...");
  }
  int next = 3;
  const std::wstring* argument = nullptr;
  std::wstring argumentText;
  if (argc > 4 && std::wstring(argv[3]) == L"--arg") {
    argumentText = argv[4];
    argument = &argumentText;
    next = 5;
  }
  const bool attach = std::wstring(argv[2]) == L"--attach";
  Program program = attach ? Program() : Program(argv[2], argument);
  Driver driver(program);
  while (next < argc) {
    const std::wstring step = argv[next++];
    if (next >= argc) throw Failure(L"step " + step + L" needs a value");
    const std::wstring value = argv[next++];
    Log(L"step " + step + L" " + value);
    if (step == L"status") {
      driver.WaitForStatus(value);
    } else if (step == L"file-box") {
      driver.ExpectFileBox(value);
    } else if (step == L"click") {
      driver.Click(value);
    } else if (step == L"key") {
      driver.Key(value);
    } else if (step == L"type") {
      driver.Type(value);
    } else if (step == L"close") {
      ::PostMessageW(driver.Window(), WM_CLOSE, 0, 0);
    } else if (step == L"hold") {
      driver.Hold(static_cast<DWORD>(std::stoul(value)));
    } else if (step == L"mark") {
      driver.Window();
      std::ofstream(value.c_str()).put('\n');
      while (::GetFileAttributesW(value.c_str()) != INVALID_FILE_ATTRIBUTES) ::Sleep(PollMs);
    } else if (step == L"exit") {
      driver.Exit(static_cast<DWORD>(std::stoul(value)));
    } else {
      throw Failure(L"unknown step " + step);
    }
  }
  if (!attach && !program.Ended()) {
    ::TerminateProcess(program.Process(), 1);
    throw Failure(L"the program was still running after the last step");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  logFile = _wfopen(argv[1], L"wb");
  if (logFile == nullptr) return 2;
  try {
    RunSteps(argc, argv);
    Log(L"PASS");
    std::fclose(logFile);
    return 0;
  } catch (const Failure& failure) {
    Log(L"FAIL: " + failure.text);
  } catch (const std::exception& error) {
    Log(L"FAIL: " + std::wstring(error.what(), error.what() + std::strlen(error.what())));
  }
  std::fclose(logFile);
  return 1;
}
