/*
 * Serves the simulated board on the master side of a pseudo-terminal, while the program opens the
 * slave side by its path. A background thread waits for bytes, passes them to the board and writes
 * the answers back. The board is shared between that thread and Snapshot, so both reach it under
 * the mutex. A pipe carries the request to stop.
 */
#include "sim/BoardHost.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/posix/UniqueFd.h"

namespace zelvor::sim {

namespace {

using platform::UniqueFd;

// A frame that stalls this long is dropped, as a reset would drop it, so the
// next download's handshake is not swallowed as the rest of an old frame.
constexpr int QuietLineMs = 100;

class PtyBoardHost final : public BoardHost {
 public:
  PtyBoardHost(SimFaults faults, UniqueFd master, UniqueFd slave, std::string path,
               UniqueFd stopRead, UniqueFd stopWrite)
      : board_(faults),
        master_(std::move(master)),
        // Held open so that the master does not see a hang-up between the
        // program's opens of the port.
        slave_(std::move(slave)),
        path_(std::move(path)),
        stopRead_(std::move(stopRead)),
        stopWrite_(std::move(stopWrite)),
        thread_([this] { Serve(); }) {}

  // The byte makes the stop pipe readable, which wakes the poll at once. The join must finish
  // before the members go, because Serve still uses the board and the descriptors until it
  // returns.
  ~PtyBoardHost() override {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopWrite_.get(), &byte, 1);
    thread_.join();
  }

  std::string PortName() const override { return path_; }
  bool ExposesDevice() const override { return true; }
  std::unique_ptr<platform::SerialPort> CreatePort() override {
    return platform::CreateSerialPort();
  }
  SimBoard Snapshot() const override {
    std::lock_guard lock(mutex_);
    return board_;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd entries[2] = {{master_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
      const int ready = ::poll(entries, 2, QuietLineMs);
      if (ready < 0 && errno == EINTR) continue;
      // Stop is looked at before the master, so a steady stream of input cannot delay the
      // shutdown.
      if (ready < 0 || (entries[1].revents & POLLIN)) return;
      if (ready == 0) {
        std::lock_guard lock(mutex_);
        board_.AbandonFrame();
        continue;
      }
      std::uint8_t buffer[256];
      const ssize_t got = ::read(master_.get(), buffer, sizeof buffer);
      if (got <= 0) {
        // These errors leave the terminal usable, so the loop polls again; an end of file or
        // another error ends the thread.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO)) continue;
        return;
      }
      std::vector<std::uint8_t> replies;
      {
        // The lock covers only the board, so a slow write to the terminal does not hold up
        // Snapshot.
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < got; ++i) {
          for (std::uint8_t reply : board_.Receive(buffer[i])) replies.push_back(reply);
        }
      }
      // A write may take only part of the answer, so it goes on from where the last one stopped;
      // on an error the rest is dropped.
      for (std::size_t sent = 0; sent < replies.size();) {
        const ssize_t n = ::write(master_.get(), replies.data() + sent, replies.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
  }

  mutable std::mutex mutex_;
  SimBoard board_;
  UniqueFd master_;
  UniqueFd slave_;
  std::string path_;
  UniqueFd stopRead_;
  UniqueFd stopWrite_;
  // Declared last because members are initialised in this order, and Serve may run before the
  // constructor ends.
  std::thread thread_;
};

}  // namespace

std::unique_ptr<BoardHost> StartBoardHost(SimFaults faults, std::string& error) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return nullptr;
  }
  // Wrapped before the pipe is made, so the early return below leaves no bare descriptor behind.
  UniqueFd masterFd(master);
  UniqueFd slaveFd(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PtyBoardHost>(faults, std::move(masterFd), std::move(slaveFd),
                                        std::string(name), UniqueFd(stop[0]), UniqueFd(stop[1]));
}

}  // namespace zelvor::sim
