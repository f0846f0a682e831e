#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelvor::platform {

// A top-level window as the other programs on the desktop address it.
using WindowId = std::uintptr_t;
// Posted to this, a message reaches every top-level window.
inline constexpr WindowId BroadcastWindow = 0xFFFF;

// How a wait for a named mutex ended. Abandoned: its former owner ended
// without releasing it, and the waiter owns it now.
enum class MutexWait { Acquired, Abandoned, TimedOut, Failed };

// A named block of shared memory mapped into this process; unmapped and
// closed when it goes.
class SharedBlock {
 public:
  virtual ~SharedBlock() = default;
  virtual std::uint8_t* Data() = 0;
};

// A named mutex shared with other processes; closed when it goes.
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  virtual MutexWait Wait(std::chrono::milliseconds timeout) = 0;
  virtual bool Release() = 0;
};

// The system objects through which programs on one desktop talk: named
// blocks and mutexes, registered window messages, posted messages.
class SharedObjects {
 public:
  virtual ~SharedObjects() = default;
  // Creates the block, or opens it when it exists already; backed by the
  // paging file and mapped whole. Nothing when either step is refused.
  virtual std::unique_ptr<SharedBlock> CreateBlock(const std::string& name, std::uint32_t size) = 0;
  // Creates the mutex, not owned, or opens it when it exists already.
  virtual std::unique_ptr<NamedMutex> OpenNamedMutex(const std::string& name) = 0;
  // The same id in every process for the same name; 0 when refused.
  virtual std::uint32_t RegisterMessage(const std::string& name) = 0;
  // Queues the message and returns at once.
  virtual bool Post(WindowId window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) = 0;
  // Delivers the message and waits until the window has handled it, or for
  // at most timeout; the window's answer, or nothing when it was not handled
  // in time.
  virtual std::optional<std::intptr_t> Send(WindowId window, std::uint32_t message,
                                            std::uintptr_t wParam, std::intptr_t lParam,
                                            std::chrono::milliseconds timeout) = 0;
};

// This system's objects; where there is no desktop to share them on, every
// call is refused.
std::unique_ptr<SharedObjects> CreateSharedObjects();

// A message as a window receives it, with the result it will answer.
struct WindowMessage {
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::intptr_t result = 0;
};

// An invisible top-level window of this thread: it receives broadcasts, which
// message-only windows never do. onMessage sees every message first and
// returns true for those it handled.
class ListeningWindow {
 public:
  virtual ~ListeningWindow() = default;
  virtual WindowId Id() const = 0;
};

// Nothing where the system has no windows.
std::unique_ptr<ListeningWindow> CreateListeningWindow(
    std::function<bool(WindowMessage&)> onMessage);

}  // namespace zelvor::platform
