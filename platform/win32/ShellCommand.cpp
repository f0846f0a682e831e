#include "platform/ShellCommand.h"

#include <cwchar>

#include "platform/win32/ErrorText.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform {

namespace {

using win32::UniqueHandle;

ShellCommandEnd NotStarted(const std::string& reason) {
  return ShellCommandEnd{ShellCommandEnd::Kind::NotStarted, 0, reason};
}

class Win32ShellCommand final : public ShellCommand {
 public:
  Win32ShellCommand(UniqueHandle job, UniqueHandle process)
      : job_(std::move(job)), process_(std::move(process)) {}
  explicit Win32ShellCommand(ShellCommandEnd end) : end_(std::move(end)) {}
  ~Win32ShellCommand() override { Stop(); }

  std::optional<ShellCommandEnd> Poll() override {
    if (end_ || !process_) return end_;
    if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) {
      end_ = NotStarted(win32::ErrorText(::GetLastError()));
    } else {
      end_ = ShellCommandEnd{ShellCommandEnd::Kind::Exited, static_cast<int>(code), {}};
    }
    // What cmd left running goes with it, as on POSIX.
    if (job_) ::TerminateJobObject(job_.get(), 1);
    process_.reset();
    job_.reset();
    return end_;
  }

  void Stop() override {
    if (!process_) return;
    if (job_) ::TerminateJobObject(job_.get(), 1);
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), INFINITE);
    end_ = ShellCommandEnd{ShellCommandEnd::Kind::Exited, 1, {}};
    process_.reset();
    job_.reset();
  }

 private:
  UniqueHandle job_;
  UniqueHandle process_;
  std::optional<ShellCommandEnd> end_;
};

// The process's environment block with additions put in, sorted as Windows
// keeps it (names compared without regard to case).
std::wstring EnvironmentBlock(const EnvironmentAdditions& additions) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> names;
  for (const auto& [name, value] : additions) {
    names.push_back(win32::WideFromUtf8(name).value_or(L""));
    entries.push_back(names.back() + L"=" + win32::WideFromUtf8(value).value_or(L""));
  }
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      bool replaced = false;
      for (const std::wstring& name : names) {
        if (text.size() > name.size() && text[name.size()] == L'=' &&
            ::_wcsnicmp(text.c_str(), name.c_str(), name.size()) == 0) {
          replaced = true;
        }
      }
      if (!replaced) entries.push_back(text);
    }
    ::FreeEnvironmentStringsW(block);
  }
  std::wstring joined;
  for (const std::wstring& entry : entries) {
    joined += entry;
    joined.push_back(L'\0');
  }
  joined.push_back(L'\0');
  return joined;
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

}  // namespace

std::unique_ptr<ShellCommand> StartShellCommand(const std::string& command,
                                                const EnvironmentAdditions& additions) {
  const auto wideCommand = win32::WideFromUtf8(command);
  if (!wideCommand) return std::make_unique<Win32ShellCommand>(NotStarted("not UTF-8"));
  std::wstring shell(MAX_PATH, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"ComSpec", shell.data(), MAX_PATH);
  shell = length > 0 && length < MAX_PATH ? shell.substr(0, length) : L"cmd.exe";
  // cmd /s /c "LINE" takes LINE exactly as typed, quotes and all.
  std::wstring line = L"\"" + shell + L"\" /d /s /c \"" + *wideCommand + L"\"";
  std::wstring environment = EnvironmentBlock(additions);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));
  UniqueHandle errors(Inheritable(::GetStdHandle(STD_ERROR_HANDLE)));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = errors.get();
  startup.hStdError = errors.get();
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
                        &startup, &info)) {
    return std::make_unique<Win32ShellCommand>(NotStarted(win32::ErrorText(::GetLastError())));
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  // In a job before it runs a single instruction, so that stopping the job
  // stops whatever cmd starts too.
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
  ::ResumeThread(thread.get());
  return std::make_unique<Win32ShellCommand>(std::move(job), std::move(process));
}

}  // namespace zelvor::platform
