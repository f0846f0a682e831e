#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/EventQueue.h"

namespace zelvor {

// Another thread's requests for the thread that owns a queue, run from that
// thread's pump: the engine is only ever called on its own thread.
class MailboxEventQueue final : public platform::EventQueue {
 public:
  // afterDispatch, when given, runs whenever the queue has been emptied, as a
  // window paints once its input has been handled.
  explicit MailboxEventQueue(platform::EventQueue& inner, std::function<void()> afterDispatch = {})
      : inner_(inner), afterDispatch_(std::move(afterDispatch)) {}
  // From any thread.
  void Post(std::function<void()> request);
  void DispatchPending() override;
  void WaitUntil(std::chrono::steady_clock::time_point deadline) override {
    inner_.WaitUntil(deadline);
  }
  void Wake() override { inner_.Wake(); }
  void SetMessageFilter(std::function<bool(void* message)> filter) override {
    inner_.SetMessageFilter(std::move(filter));
  }

 private:
  platform::EventQueue& inner_;
  std::function<void()> afterDispatch_;
  std::mutex mutex_;
  std::vector<std::function<void()>> requests_;
};

}  // namespace zelvor
