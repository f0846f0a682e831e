#include "platform/SharedObjects.h"

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Win32.h"
#include "platform/win32/WindowClass.h"

namespace zelvor::platform {

namespace {

using win32::UniqueHandle;

class MappedBlock final : public SharedBlock {
 public:
  MappedBlock(UniqueHandle mapping, void* view) : mapping_(std::move(mapping)), view_(view) {}
  ~MappedBlock() override { ::UnmapViewOfFile(view_); }
  std::uint8_t* Data() override { return static_cast<std::uint8_t*>(view_); }

 private:
  UniqueHandle mapping_;
  void* view_;
};

class Win32Mutex final : public NamedMutex {
 public:
  explicit Win32Mutex(UniqueHandle handle) : handle_(std::move(handle)) {}
  MutexWait Wait(std::chrono::milliseconds timeout) override {
    switch (::WaitForSingleObject(handle_.get(), static_cast<DWORD>(timeout.count()))) {
      case WAIT_OBJECT_0:
        return MutexWait::Acquired;
      case WAIT_ABANDONED:
        return MutexWait::Abandoned;
      case WAIT_TIMEOUT:
        return MutexWait::TimedOut;
      default:
        return MutexWait::Failed;
    }
  }
  bool Release() override { return ::ReleaseMutex(handle_.get()) != 0; }

 private:
  UniqueHandle handle_;
};

HWND WindowOf(WindowId window) { return reinterpret_cast<HWND>(window); }

class Win32SharedObjects final : public SharedObjects {
 public:
  std::unique_ptr<SharedBlock> CreateBlock(const std::string& name, std::uint32_t size) override {
    const auto wide = win32::WideFromUtf8(name);
    if (!wide || size == 0) return nullptr;
    UniqueHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              size, wide->c_str()));
    if (!mapping) return nullptr;
    void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view == nullptr) return nullptr;
    return std::make_unique<MappedBlock>(std::move(mapping), view);
  }

  std::unique_ptr<NamedMutex> OpenNamedMutex(const std::string& name) override {
    const auto wide = win32::WideFromUtf8(name);
    if (!wide) return nullptr;
    UniqueHandle handle(::CreateMutexW(nullptr, FALSE, wide->c_str()));
    if (!handle) return nullptr;
    return std::make_unique<Win32Mutex>(std::move(handle));
  }

  std::uint32_t RegisterMessage(const std::string& name) override {
    const auto wide = win32::WideFromUtf8(name);
    return wide ? ::RegisterWindowMessageW(wide->c_str()) : 0;
  }

  bool Post(WindowId window, std::uint32_t message, std::uintptr_t wParam,
            std::intptr_t lParam) override {
    return ::PostMessageW(WindowOf(window), message, wParam, lParam) != 0;
  }

  std::optional<std::intptr_t> Send(WindowId window, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam,
                                    std::chrono::milliseconds timeout) override {
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutW(WindowOf(window), message, wParam, lParam,
                              SMTO_ABORTIFHUNG | SMTO_BLOCK, static_cast<UINT>(timeout.count()),
                              &result) == 0) {
      return std::nullopt;
    }
    return static_cast<std::intptr_t>(result);
  }
};

constexpr wchar_t ListeningClassName[] = L"ZelvorListeningWindow";

class Win32ListeningWindow final : public ListeningWindow {
 public:
  explicit Win32ListeningWindow(std::function<bool(WindowMessage&)> onMessage)
      : onMessage_(std::move(onMessage)) {
    win32::RegisterWindowClass(win32::WindowClassOf(ListeningClassName, Procedure));
    // Top-level but never shown; WS_EX_TOOLWINDOW keeps it off the task bar.
    window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, ListeningClassName, L"", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  }
  ~Win32ListeningWindow() override {
    if (window_ == nullptr) return;
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  WindowId Id() const override { return reinterpret_cast<WindowId>(window_); }
  bool Created() const { return window_ != nullptr; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = win32::WindowObject<Win32ListeningWindow>(window, message, lParam);
    if (self != nullptr && self->onMessage_) {
      WindowMessage hooked{message, wParam, lParam, 0};
      if (self->onMessage_(hooked)) return hooked.result;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  std::function<bool(WindowMessage&)> onMessage_;
  HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<SharedObjects> CreateSharedObjects() {
  return std::make_unique<Win32SharedObjects>();
}

std::unique_ptr<ListeningWindow> CreateListeningWindow(
    std::function<bool(WindowMessage&)> onMessage) {
  auto window = std::make_unique<Win32ListeningWindow>(std::move(onMessage));
  if (!window->Created()) return nullptr;
  return window;
}

}  // namespace zelvor::platform
