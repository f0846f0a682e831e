/*
 * Runs a console program's loop: SIGINT and SIGTERM become a close request, and a due time becomes
 * delay ticks. The signal handler sets a flag and writes a byte to a pipe; ProcessMessages later
 * calls the loop's handlers on its caller's thread. WaitForMessage sleeps until an interrupt, the
 * next tick or its limit and calls no handler, so the caller alternates the two. Flag and
 * descriptor are shared by the whole process, so one loop at a time can own them.
 */
#include "platform/MessageLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interruptPending{false};
std::atomic<int> wakeFd{-1};

void OnInterrupt(int) {
  // The write below may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  interruptPending.store(true);
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

class PosixMessageLoop final : public MessageLoop {
 public:
  explicit PosixMessageLoop(Handlers handlers) : handlers_(std::move(handlers)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_.reset(fds[0]);
      wakeWrite_.reset(fds[1]);
      wakeFd.store(fds[1]);
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
  }

  ~PosixMessageLoop() override {
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    wakeFd.store(-1);
  }

  void ProcessMessages() override {
    // Cleared before the pipe is drained: an interrupt in between loses its byte but leaves the
    // flag set, which WaitForMessage checks first. Several interrupts before this call make one
    // close request.
    if (interruptPending.exchange(false)) {
      DrainWakePipe();
      if (handlers_.onCloseRequest) handlers_.onCloseRequest();
    }
    // Missed ticks are not made up: with 10 ms due at 100, a call at 135 ticks once and the next
    // is due at 145.
    if (delayEnabled_ && Clock::now() >= delayDue_) {
      // Like a window timer: it goes on ticking until its handler stops it.
      delayDue_ = Clock::now() + delayInterval_;
      if (handlers_.onDelayTick) handlers_.onDelayTick();
    }
  }

  void SetDelayInterval(std::chrono::milliseconds interval) override {
    delayInterval_ = interval;
    if (delayEnabled_) delayDue_ = Clock::now() + delayInterval_;
  }

  void SetDelayEnabled(bool enabled) override {
    // Enabling a delay that already runs keeps its due time; SetDelayInterval restarts it.
    if (enabled && !delayEnabled_) delayDue_ = Clock::now() + delayInterval_;
    delayEnabled_ = enabled;
  }

  bool DelayEnabled() const override { return delayEnabled_; }

  void WaitForMessage(std::chrono::milliseconds maxWait) override {
    auto until = Clock::now() + maxWait;
    if (delayEnabled_ && delayDue_ < until) until = delayDue_;
    for (;;) {
      // Checked again after a signal has cut ppoll short. One that lands between this check and
      // ppoll has left its byte in the pipe, so ppoll returns at once.
      if (interruptPending.load()) return;
      const auto left = until - Clock::now();
      if (left <= Clock::duration::zero()) return;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                             static_cast<long>(ns % 1'000'000'000)};
      pollfd entry{wakeRead_.get(), POLLIN, 0};
      const int ready = ::ppoll(&entry, wakeRead_ ? 1 : 0, &timeout, nullptr);
      if (ready > 0) {
        // Emptied here as well: a wake byte that lands after ProcessMessages
        // drained the pipe would otherwise keep every later wait from blocking.
        DrainWakePipe();
        return;
      }
      if (ready < 0 && errno != EINTR) return;
    }
  }

 private:
  void DrainWakePipe() {
    char buffer[64];
    while (wakeRead_ && ::read(wakeRead_.get(), buffer, sizeof buffer) > 0) {
    }
  }

  Handlers handlers_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  std::chrono::milliseconds delayInterval_{10};
  Clock::time_point delayDue_{};
  bool delayEnabled_ = false;
};

}  // namespace

std::unique_ptr<MessageLoop> CreateConsoleMessageLoop(MessageLoop::Handlers handlers) {
  return std::make_unique<PosixMessageLoop>(std::move(handlers));
}

}  // namespace zelvor::platform
