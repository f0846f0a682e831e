/*
 * Lets the status server hook the application window's messages through its own MessageHook type,
 * translating each message and pairing every hook with the id Application gave it.
 */
#include "ui/win32/StatusChannel.h"

#include <algorithm>

namespace zelvor::ui {

platform::WindowId StatusChannel::Hooks::Handle() const {
  return reinterpret_cast<platform::WindowId>(application_.Handle());
}

void StatusChannel::Hooks::HookMainWindow(const MessageHook* hook) {
  // The lambda keeps only the pointer, so the hook must outlive its registration.
  const int id = application_.HookMainWindow(
      [hook](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        platform::WindowMessage hooked{message, wParam, lParam, result};
        const bool handled = (*hook)(hooked);
        result = hooked.result;
        return handled;
      });
  ids_.emplace_back(hook, id);
}

void StatusChannel::Hooks::UnhookMainWindow(const MessageHook* hook) {
  // A hook added twice is removed one registration per call, oldest first.
  const auto it =
      std::find_if(ids_.begin(), ids_.end(), [hook](auto& e) { return e.first == hook; });
  if (it == ids_.end()) return;
  application_.UnhookMainWindow(it->second);
  ids_.erase(it);
}

StatusChannel::StatusChannel(Application& application)
    : hooks_(application),
      system_(platform::CreateSharedObjects()),
      server_(std::make_unique<TMMServer>(hooks_, *system_, StatusBlockName, StatusBlockSize)) {}

// The server goes while the hooks_ and system_ it was built on still exist.
StatusChannel::~StatusChannel() { server_.reset(); }

}  // namespace zelvor::ui
