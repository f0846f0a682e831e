#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SharedObjects.h"
#include "status/cMMServer.h"

namespace zelvor::testing {

// Shared objects in memory: blocks carry guard bytes behind their end so a
// write past it shows, the mutex answers waits from a script, and every post
// is recorded.
class FakeSharedObjects final : public platform::SharedObjects {
 public:
  static constexpr std::size_t Guard = 64;
  static constexpr std::uint8_t GuardByte = 0xA5;

  struct Posted {
    platform::WindowId window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    bool operator==(const Posted&) const = default;
  };

  std::unique_ptr<platform::SharedBlock> CreateBlock(const std::string& name,
                                                     std::uint32_t size) override {
    if (refuseBlock) return nullptr;
    auto& bytes = blocks[name];
    if (bytes.empty()) bytes.assign(size + Guard, 0);
    std::fill(bytes.begin() + size, bytes.end(), GuardByte);
    return std::make_unique<Block>(bytes);
  }
  std::unique_ptr<platform::NamedMutex> OpenNamedMutex(const std::string& name) override {
    if (refuseMutex) return nullptr;
    mutexName = name;
    return std::make_unique<Mutex>(*this);
  }
  std::uint32_t RegisterMessage(const std::string& name) override {
    const auto it = messageIds.try_emplace(name, 0xC000 + messageIds.size()).first;
    return it->second;
  }
  bool Post(platform::WindowId window, std::uint32_t message, std::uintptr_t wParam,
            std::intptr_t lParam) override {
    posts.push_back({window, message, wParam, lParam});
    if (onPost) onPost();
    return window != deadWindow;
  }
  std::optional<std::intptr_t> Send(platform::WindowId window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam,
                                    std::chrono::milliseconds) override {
    if (!onSend || !onSend(window, message, wParam, lParam)) return std::nullopt;
    return sendAnswer;
  }

  std::vector<std::uint8_t>& Bytes(const std::string& name) { return blocks[name]; }

  std::map<std::string, std::vector<std::uint8_t>> blocks;
  std::map<std::string, std::uint32_t> messageIds;
  std::string mutexName;
  bool refuseBlock = false;
  bool refuseMutex = false;
  // Answers for the next waits, in order; Acquired once they are used up.
  std::deque<platform::MutexWait> waits;
  int releases = 0;
  // How long each wait for a mutex was willing to wait, in order.
  std::vector<std::chrono::milliseconds> waitLimits;
  std::vector<Posted> posts;
  std::function<void()> onPost;
  // Delivers a sent message; false when nobody took it. A delivered one
  // answers sendAnswer, which onSend may set.
  std::function<bool(platform::WindowId, std::uint32_t, std::uintptr_t, std::intptr_t)> onSend;
  std::intptr_t sendAnswer = 0;
  platform::WindowId deadWindow = 0;

 private:
  class Block final : public platform::SharedBlock {
   public:
    explicit Block(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint8_t* Data() override { return bytes_.data(); }

   private:
    std::vector<std::uint8_t>& bytes_;
  };
  class Mutex final : public platform::NamedMutex {
   public:
    explicit Mutex(FakeSharedObjects& owner) : owner_(owner) {}
    platform::MutexWait Wait(std::chrono::milliseconds limit) override {
      owner_.waitLimits.push_back(limit);
      if (owner_.waits.empty()) return platform::MutexWait::Acquired;
      const auto result = owner_.waits.front();
      owner_.waits.pop_front();
      return result;
    }
    bool Release() override {
      ++owner_.releases;
      return true;
    }

   private:
    FakeSharedObjects& owner_;
  };
};

// An application window that hands each delivered message to its hooks.
class FakeApplicationWindow final : public ApplicationWindow {
 public:
  platform::WindowId Handle() const override { return 0x1234; }
  void HookMainWindow(const MessageHook* hook) override { hooks.push_back(hook); }
  // Removes each entry for this hook, even if it was hooked twice; the window does not own the
  // hooks.
  void UnhookMainWindow(const MessageHook* hook) override { std::erase(hooks, hook); }

  void CallLater(std::chrono::milliseconds delay, std::function<void()> call) override {
    laterDelay = delay;
    later = std::move(call);
  }

  // True when a hook handled it; its answer is in lastResult.
  bool Deliver(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    platform::WindowMessage hooked{message, wParam, lParam, 0};
    for (const MessageHook* hook : std::vector(hooks)) {
      if ((*hook)(hooked)) {
        lastResult = hooked.result;
        return true;
      }
    }
    lastResult = 0;
    return false;
  }

  // Runs the call asked for, as the window's timer would; false when none was.
  bool RunLater() {
    auto call = std::exchange(later, {});
    if (!call) return false;
    call();
    return true;
  }

  std::vector<const MessageHook*> hooks;
  std::intptr_t lastResult = 0;
  std::function<void()> later;
  std::chrono::milliseconds laterDelay{0};
};

}  // namespace zelvor::testing
