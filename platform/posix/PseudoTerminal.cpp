/*
 * Plays the device side of a serial line: another program opens the path from DevicePath, while
 * this one reads and writes the master end. Read waits on the master and on a stop pipe together,
 * so that Stop can end a wait that has no data coming. Both ends of the terminal stay open until
 * HangUp or destruction; after HangUp, Read answers Stopped and Write fails.
 */
#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

class PosixPseudoTerminal final : public PseudoTerminal {
 public:
  PosixPseudoTerminal(UniqueFd master, UniqueFd slave, std::string path, UniqueFd stopRead,
                      UniqueFd stopWrite)
      : master_(std::move(master)),
        // Held open so that the master does not see a hang-up between the
        // other program's opens of the device.
        slave_(std::move(slave)),
        path_(std::move(path)),
        stopRead_(std::move(stopRead)),
        stopWrite_(std::move(stopWrite)) {}

  std::string DevicePath() const override { return path_; }

  ReadResult Read(std::vector<std::uint8_t>& bytes, std::chrono::microseconds quiet) override {
    // A paced board answers to the tenth of a millisecond, finer than poll().
    const long long micros = quiet.count() > 0 ? quiet.count() : 0;
    if (!master_) return ReadResult::Stopped;
    // Split into whole seconds and the rest in nanoseconds: 1500250 microseconds become 1 s and
    // 500250000 ns.
    const timespec timeout{static_cast<time_t>(micros / 1'000'000),
                           static_cast<long>(micros % 1'000'000) * 1000};
    for (;;) {
      pollfd entries[2] = {{master_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
      const int ready = ::ppoll(entries, 2, &timeout, nullptr);
      if (ready < 0 && errno == EINTR) continue;
      // The stop byte is tested before the data and is not read out, so once Stop was called each
      // later Read answers Stopped too, even with data waiting.
      if (ready < 0 || (entries[1].revents & POLLIN)) return ReadResult::Stopped;
      if (ready == 0) return ReadResult::Quiet;
      std::uint8_t buffer[256];
      const ssize_t got = ::read(master_.get(), buffer, sizeof buffer);
      if (got > 0) {
        // Appended to what the caller already holds, at most 256 bytes a call; a longer burst
        // takes further calls.
        bytes.insert(bytes.end(), buffer, buffer + got);
        return ReadResult::Data;
      }
      // EIO: no program has the device open just now.
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO)) continue;
      return ReadResult::Stopped;
    }
  }

  bool Write(const std::vector<std::uint8_t>& bytes) override {
    if (!master_) return false;
    // The terminal may take a part of the bytes, so the loop goes on from the first unsent one.
    // Failure can come after some have gone out.
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::write(master_.get(), bytes.data() + sent, bytes.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  void HangUp() override {
    // The held device end goes too: the master alone would leave it open.
    slave_.reset();
    master_.reset();
  }

  void Stop() override {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopWrite_.get(), &byte, 1);
  }

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::string path_;
  UniqueFd stopRead_;
  UniqueFd stopWrite_;
};

}  // namespace

std::unique_ptr<PseudoTerminal> OpenPseudoTerminal(std::string& error) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return nullptr;
  }
  // Owned from here on, so that a failure of the pipe below closes both ends.
  UniqueFd masterFd(master);
  UniqueFd slaveFd(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixPseudoTerminal>(std::move(masterFd), std::move(slaveFd),
                                               std::string(name), UniqueFd(stop[0]),
                                               UniqueFd(stop[1]));
}

// The pid must be positive because kill takes 0 and negative numbers as process groups: 0 would
// interrupt this program's own group. True means that the signal was sent, not that the process
// has ended.
bool InterruptProcess(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGINT) == 0; }

}  // namespace zelvor::platform
