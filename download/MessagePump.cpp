/*
 * Runs due timers and dispatches queued messages whenever the program pumps. Timers register
 * themselves on construction and leave on destruction, and WaitForMessage only blocks, so
 * ProcessMessages has to follow it.
 */
#include "download/MessagePump.h"

#include <algorithm>

namespace zelvor {

PumpTimer::PumpTimer(MessagePump& pump, std::function<void()> onTimer)
    : pump_(pump), onTimer_(std::move(onTimer)) {
  pump_.Add(this);
}

PumpTimer::~PumpTimer() { pump_.Remove(this); }

void PumpTimer::SetInterval(std::chrono::milliseconds interval) {
  interval_ = interval;
  if (enabled_) due_ = pump_.Now() + interval_;
}

void PumpTimer::SetEnabled(bool enabled) {
  // Enabling a timer that already runs does not restart its period.
  if (enabled && !enabled_) due_ = pump_.Now() + interval_;
  enabled_ = enabled;
}

MessagePump::MessagePump(platform::EventQueue& queue, NowFunction now)
    : queue_(queue), now_(std::move(now)) {}

void MessagePump::Add(PumpTimer* timer) { timers_.push_back(timer); }

void MessagePump::Remove(PumpTimer* timer) {
  const auto it = std::find(timers_.begin(), timers_.end(), timer);
  if (it == timers_.end()) return;
  // A pump is walking the list by index, so erasing here would shift a timer past its turn.
  if (depth_ > 0) {
    *it = nullptr;
    gaps_ = true;
  } else {
    timers_.erase(it);
  }
}

void MessagePump::ProcessMessages() {
  ++depth_;
  const auto lookedAt = now_();
  // With an interval of zero, every pump looks at the queue.
  if (!lastLook_ || lookedAt - *lastLook_ >= lookInterval_) {
    lastLook_ = lookedAt;
    queue_.DispatchPending();
  }
  // A tick may add timers and move the vector's storage, so size and element are read afresh each
  // time.
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    PumpTimer* timer = timers_[i];
    if (timer == nullptr || !timer->enabled_) continue;
    const auto now = now_();
    if (now < timer->due_) continue;
    // The next period counts from this tick, not from the missed due time:
    // periods that ran out while nobody pumped make one late tick, not a burst.
    timer->due_ = now + timer->interval_;
    if (timer->onTimer_) timer->onTimer_();
  }
  if (--depth_ == 0 && gaps_) {
    std::erase(timers_, nullptr);
    gaps_ = false;
  }
}

void MessagePump::WaitForMessage(std::chrono::milliseconds maxWait) {
  auto until = now_() + maxWait;
  for (const PumpTimer* timer : timers_) {
    if (timer != nullptr && timer->enabled_ && timer->due_ < until) until = timer->due_;
  }
  queue_.WaitUntil(until);
  // Makes the next ProcessMessages look at the queue whatever the look interval.
  lastLook_.reset();
}

}  // namespace zelvor
