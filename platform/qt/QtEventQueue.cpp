#include "platform/qt/QtEventQueue.h"

// Before Qt's headers: glib's own names must not meet Qt's keyword macros.
#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

#include "platform/ThreadTiming.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Qt's dispatcher on Linux is glib's main loop, and glib splits a turn of
// it into preparing, polling, checking and dispatching: this queue's wait
// does the first three and leaves what came for DispatchPending, as a
// wait on the other platforms leaves it waiting in the thread's queue.
class GlibWait {
 public:
  // The context the calling thread's dispatcher runs: the default one on
  // the application's thread, the thread's own (pushed as its default) on
  // another.
  GlibWait() : context_(g_main_context_ref_thread_default()) {}
  ~GlibWait() { g_main_context_unref(context_); }
  GlibWait(const GlibWait&) = delete;
  GlibWait& operator=(const GlibWait&) = delete;

  // Blocks for at most timeout, and less when one of the context's sources
  // (Qt's posted events, its timers, the window system's events) is ready;
  // whether one was. Dispatches nothing.
  bool WaitForReady(std::chrono::milliseconds timeout) {
    if (!g_main_context_acquire(context_)) return true;
    gint priority = 0;
    bool ready = g_main_context_prepare(context_, &priority);
    if (!ready) {
      gint sourceTimeout = -1;
      gint count = 0;
      for (;;) {
        count = g_main_context_query(context_, priority, &sourceTimeout, fds_.data(),
                                     static_cast<gint>(fds_.size()));
        if (static_cast<std::size_t>(count) <= fds_.size()) break;
        fds_.resize(static_cast<std::size_t>(count));
      }
      // A source's own timeout is a Qt timer falling due, which is for the
      // pump to see as it would a Windows timer's message.
      gint wait = static_cast<gint>(std::min<std::chrono::milliseconds::rep>(
          timeout.count(), std::numeric_limits<gint>::max()));
      if (sourceTimeout >= 0 && sourceTimeout < wait) wait = sourceTimeout;
      g_poll(fds_.data(), static_cast<guint>(count), wait);
      ready = g_main_context_check(context_, priority, fds_.data(), count);
    }
    g_main_context_release(context_);
    return ready;
  }

 private:
  GMainContext* const context_;
  std::vector<GPollFD> fds_ = std::vector<GPollFD>(8);
};

class QtEventQueue final : public EventQueue {
 public:
  // Made on the thread whose events it waits for: Wake, from any thread,
  // reaches that thread's dispatcher.
  QtEventQueue() : dispatcher_(QAbstractEventDispatcher::instance()) {
    // The engine's shortest pause is 1 ms: a coarse timer would make it 5%
    // of a second's slack.
    PreferPreciseWakeups();
    if (dispatcher_ != nullptr && dispatcher_->inherits("QEventDispatcherGlib")) {
      glib_.emplace();
    } else {
      deadlineTimer_.setSingleShot(true);
      deadlineTimer_.setTimerType(Qt::PreciseTimer);
      QObject::connect(&deadlineTimer_, &QTimer::timeout, [this] { deadlineReached_ = true; });
    }
  }

  void DispatchPending() override {
    // What a wake ended is over once the thread has looked at its events.
    woken_.store(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  void WaitUntil(Clock::time_point deadline) override {
    for (;;) {
      if (woken_.exchange(false)) return;
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero() || dispatcher_ == nullptr) return;
      // Whole milliseconds, rounded up: rounding down would wake before the
      // deadline and spin until it.
      const auto slice = std::chrono::ceil<std::chrono::milliseconds>(left);
      if (glib_) {
        if (glib_->WaitForReady(slice)) return;
      } else if (WaitDispatching(slice)) {
        return;
      }
    }
  }

  void Wake() override {
    woken_.store(true);
    if (dispatcher_ != nullptr) dispatcher_->wakeUp();
  }

 private:
  // Qt without glib (QT_NO_GLIB set, or a Qt built without it) has no way
  // to block that leaves what woke it queued: there the event that ends a
  // wait is handled inside it, which the pump would have done a moment
  // later anyway.
  bool WaitDispatching(std::chrono::milliseconds slice) {
    deadlineReached_ = false;
    deadlineTimer_.start(slice);
    const bool handled = dispatcher_->processEvents(QEventLoop::WaitForMoreEvents);
    deadlineTimer_.stop();
    // Anything but the deadline's own timer is input the pump must see; a
    // wake-up with nothing behind it, or a timer that fired a hair early,
    // waits on.
    return handled && !deadlineReached_;
  }

  QAbstractEventDispatcher* const dispatcher_;
  std::optional<GlibWait> glib_;
  QTimer deadlineTimer_;
  bool deadlineReached_ = false;
  std::atomic<bool> woken_{false};
};

}  // namespace

std::unique_ptr<EventQueue> CreateQtEventQueue() { return std::make_unique<QtEventQueue>(); }

}  // namespace zelvor::platform
