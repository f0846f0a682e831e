#include "platform/EventQueue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/ThreadTiming.h"
#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A signal handler can reach nothing but these; the queue that owns the
// interrupt points the wake descriptor at its own pipe.
std::atomic<bool> interruptPending{false};
std::atomic<int> wakeFd{-1};

void OnInterrupt(int) {
  const int savedErrno = errno;
  interruptPending.store(true);
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

class PosixEventQueue;
// The queue that has the interrupt; only the queues' own thread touches it.
PosixEventQueue* interruptOwner = nullptr;

class PosixEventQueue final : public EventQueue {
 public:
  explicit PosixEventQueue(std::function<void()> onInterrupt)
      : onInterrupt_(std::move(onInterrupt)) {
    // The queue's waits are the engine's pauses; the EEPROM pause is 1 ms.
    PreferPreciseWakeups();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_.reset(fds[0]);
      wakeWrite_.reset(fds[1]);
    }
    if (!onInterrupt_) return;
    previousWakeFd_ = wakeFd.exchange(wakeWrite_ ? wakeWrite_.get() : -1);
    previousOwner_ = std::exchange(interruptOwner, this);
    // An interrupt that the queue taken over has not handled yet is this
    // one's to handle; only a first queue starts without one.
    if (previousOwner_ == nullptr) interruptPending.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
    // The terminal that goes away takes the user who could press Close with
    // it: the write is cancelled as if they had.
    ::sigaction(SIGHUP, &action, &previousHup_);
  }

  ~PosixEventQueue() override {
    if (!onInterrupt_) return;
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGHUP, &previousHup_, nullptr);
    wakeFd.store(previousWakeFd_);
    interruptOwner = previousOwner_;
    // One still waiting here stays pending by itself.
    if (interrupted_ && previousOwner_ != nullptr) interruptPending.store(true);
  }

  void DispatchPending() override {
    // Whichever queue looks, the interrupt is its owner's, as a window
    // message goes to its window whichever loop dispatches it.
    if (onInterrupt_ && interruptOwner != nullptr && interruptPending.exchange(false)) {
      interruptOwner->TakeInterrupt();
    }
  }

  void Wake() override {
    // A full pipe already holds a wake the wait has yet to see.
    if (!wakeWrite_) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_.get(), &byte, 1);
  }

  void WaitUntil(Clock::time_point deadline) override {
    for (;;) {
      if (onInterrupt_ && interruptPending.load()) return;
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                             static_cast<long>(ns % 1'000'000'000)};
      pollfd entry{wakeRead_.get(), POLLIN, 0};
      const int ready = ::ppoll(&entry, wakeRead_ ? 1 : 0, &timeout, nullptr);
      if (ready > 0) {
        // Emptied here as well: a wake byte that lands after DispatchPending
        // drained the pipe would otherwise keep every later wait from blocking.
        DrainWakePipe();
        return;
      }
      if (ready < 0 && errno != EINTR) return;
    }
  }

 private:
  void TakeInterrupt() {
    DrainWakePipe();
    interrupted_ = true;
    onInterrupt_();
  }

  void DrainWakePipe() {
    char buffer[64];
    while (wakeRead_ && ::read(wakeRead_.get(), buffer, sizeof buffer) > 0) {
    }
  }

  std::function<void()> onInterrupt_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousHup_ {};
  int previousWakeFd_ = -1;
  PosixEventQueue* previousOwner_ = nullptr;
  bool interrupted_ = false;
};

}  // namespace

std::unique_ptr<EventQueue> CreateEventQueue(std::function<void()> onInterrupt) {
  return std::make_unique<PosixEventQueue>(std::move(onInterrupt));
}

}  // namespace zelvor::platform
