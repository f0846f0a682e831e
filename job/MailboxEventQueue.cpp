#include "job/MailboxEventQueue.h"

namespace zelvor {

void MailboxEventQueue::Post(std::function<void()> request) {
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // After the request is in: the woken thread looks for it once it has
  // dispatched, so it cannot miss it.
  inner_.Wake();
}

void MailboxEventQueue::DispatchPending() {
  inner_.DispatchPending();
  std::vector<std::function<void()>> requests;
  {
    const std::lock_guard lock(mutex_);
    requests.swap(requests_);
  }
  for (const auto& request : requests) request();
  if (afterDispatch_) afterDispatch_();
}

}  // namespace zelvor
