#include "platform/qt/QtEventQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "platform/ThreadTiming.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;

class QtEventQueue final : public EventQueue {
 public:
  // Made on the thread whose events it waits for: Wake, from any thread,
  // reaches that thread's dispatcher.
  QtEventQueue() : dispatcher_(QAbstractEventDispatcher::instance()) {
    // The engine's shortest pause is 1 ms: a coarse timer would make it 5%
    // of a second's slack.
    PreferPreciseWakeups();
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadlineTimer_, &QTimer::timeout, [this] { deadlineReached_ = true; });
  }

  void DispatchPending() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  void WaitUntil(Clock::time_point deadline) override {
    QAbstractEventDispatcher* dispatcher = dispatcher_;
    for (;;) {
      if (woken_.exchange(false)) return;
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero() || dispatcher == nullptr) return;
      // Qt's timers count whole milliseconds; rounding down would wake
      // before the deadline and spin until it.
      deadlineReached_ = false;
      deadlineTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(left));
      const bool handled = dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
      deadlineTimer_.stop();
      // Anything but the deadline's own timer is input the pump must see; a
      // wake-up with nothing behind it, or a timer that fired a hair early,
      // waits on.
      if (handled && !deadlineReached_) return;
    }
  }

  void Wake() override {
    woken_.store(true);
    if (dispatcher_ != nullptr) dispatcher_->wakeUp();
  }

 private:
  QAbstractEventDispatcher* const dispatcher_;
  QTimer deadlineTimer_;
  bool deadlineReached_ = false;
  std::atomic<bool> woken_{false};
};

}  // namespace

std::unique_ptr<EventQueue> CreateQtEventQueue() { return std::make_unique<QtEventQueue>(); }

}  // namespace zelvor::platform
