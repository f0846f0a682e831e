#include "ui/win32/StatusServerHost.h"

#include <algorithm>
#include <utility>

namespace zelvor::ui {

namespace {
// The application window's only timer of its own; WM_TIMER for it reaches the
// window's hooks like any of its messages, in every pump, nested ones included.
constexpr UINT_PTR CallLaterTimer = 0x5A31;
}  // namespace

StatusServerHost::Hooks::~Hooks() {
  if (timerHook_ == 0) return;
  ::KillTimer(application_.Handle(), CallLaterTimer);
  application_.UnhookMainWindow(timerHook_);
}

void StatusServerHost::Hooks::CallLater(std::chrono::milliseconds delay,
                                        std::function<void()> call) {
  later_ = std::move(call);
  if (!later_) {
    ::KillTimer(application_.Handle(), CallLaterTimer);
    return;
  }
  if (timerHook_ == 0) {
    timerHook_ = application_.HookMainWindow([this](UINT message, WPARAM wParam, LPARAM, LRESULT&) {
      if (message != WM_TIMER || wParam != CallLaterTimer) return false;
      ::KillTimer(application_.Handle(), CallLaterTimer);
      // Taken out first: the call may ask for another.
      if (auto call = std::exchange(later_, {})) call();
      return true;
    });
  }
  // USER_TIMER_MINIMUM is 10 ms; a shorter delay is raised to it.
  ::SetTimer(application_.Handle(), CallLaterTimer, static_cast<UINT>(delay.count()), nullptr);
}

platform::WindowId StatusServerHost::Hooks::Handle() const {
  return reinterpret_cast<platform::WindowId>(application_.Handle());
}

void StatusServerHost::Hooks::HookMainWindow(const MessageHook* hook) {
  const int id = application_.HookMainWindow(
      [hook](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        platform::WindowMessage hooked{message, wParam, lParam, result};
        const bool handled = (*hook)(hooked);
        result = hooked.result;
        return handled;
      });
  ids_.emplace_back(hook, id);
}

void StatusServerHost::Hooks::UnhookMainWindow(const MessageHook* hook) {
  const auto it =
      std::find_if(ids_.begin(), ids_.end(), [hook](auto& e) { return e.first == hook; });
  if (it == ids_.end()) return;
  application_.UnhookMainWindow(it->second);
  ids_.erase(it);
}

StatusServerHost::StatusServerHost(Application& application)
    : hooks_(application),
      system_(platform::CreateSharedObjects()),
      server_(std::make_unique<TMMServer>(hooks_, *system_, StatusBlockName, StatusBlockSize)) {}

StatusServerHost::~StatusServerHost() { server_.reset(); }

}  // namespace zelvor::ui
