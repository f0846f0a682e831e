#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/SharedObjects.h"
#include "status/cMMServer.h"
#include "ui/win32/Application.h"

namespace zelvor::ui {

// The status server of the run on the application object's window. It is
// made before the loader window and goes after the message loop has ended.
class StatusServerHost {
 public:
  explicit StatusServerHost(Application& application);
  ~StatusServerHost();
  StatusServerHost(const StatusServerHost&) = delete;
  StatusServerHost& operator=(const StatusServerHost&) = delete;

  TMMServer& StatusServer() { return *server_; }

 private:
  // The application object's hooks, as the server expects them.
  class Hooks final : public ApplicationWindow {
   public:
    explicit Hooks(Application& application) : application_(application) {}
    ~Hooks() override;
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;
    platform::WindowId Handle() const override;
    void HookMainWindow(const MessageHook* hook) override;
    void UnhookMainWindow(const MessageHook* hook) override;
    void CallLater(std::chrono::milliseconds delay, std::function<void()> call) override;

   private:
    Application& application_;
    std::vector<std::pair<const MessageHook*, int>> ids_;
    // The call waiting for the window's timer, and the hook that sees it come.
    std::function<void()> later_;
    int timerHook_ = 0;
  };

  Hooks hooks_;
  std::unique_ptr<platform::SharedObjects> system_;
  std::unique_ptr<TMMServer> server_;
};

}  // namespace zelvor::ui
