#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

// Waits for the descriptor to become ready, restarting after signals, for at
// most ByteTimeout in all.
bool WaitReady(int fd, short events) {
  const auto deadline = std::chrono::steady_clock::now() + ByteTimeout;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) return (entry.revents & events) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::string DevicePath(const std::string& portName) {
  // A name such as ttyUSB0 or serial/by-id/... names a device under /dev;
  // one that starts like a path is taken as it is.
  if (portName.front() == '/' || portName.front() == '.') return portName;
  return "/dev/" + portName;
}

class PosixSerialPort final : public SerialPort {
 public:
  bool Open(const std::string& portName) override {
    Close();
    if (portName.empty()) return false;
    UniqueFd fd(::open(DevicePath(portName).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    // TIOCEXCL alone does not stop root, so a lock on the device makes the
    // open exclusive for every copy of this program as well.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (::isatty(fd.get()) == 0) return false;
    ::ioctl(fd.get(), TIOCEXCL);
    fd_ = std::move(fd);
    return true;
  }

  bool ReadLineSettings() override { return fd_ && ::tcgetattr(fd_.get(), &settings_) == 0; }

  bool WriteLineSettings() override {
    if (!fd_) return false;
    termios raw = settings_;
    ::cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    raw.c_cflag |= CS8 | CREAD | CLOCAL;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::cfsetispeed(&raw, B115200) != 0 || ::cfsetospeed(&raw, B115200) != 0) return false;
    if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) return false;
    // The driver leaves DTR and RTS low; the program alone works DTR. A
    // pseudo-terminal has no modem lines, so failure here is expected there.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIC, &lines);
    return true;
  }

  bool SetTimeouts() override {
    // Reads and writes wait with poll() for at most ByteTimeout each.
    return static_cast<bool>(fd_);
  }

  bool Purge(PurgeMode) override {
    // termios has no transfers to abort: both modes discard both buffers.
    return fd_ && ::tcflush(fd_.get(), TCIOFLUSH) == 0;
  }

  bool SetDtr(bool raised) override {
    if (!fd_) return false;
    int line = TIOCM_DTR;
    return ::ioctl(fd_.get(), raised ? TIOCMBIS : TIOCMBIC, &line) == 0;
  }

  bool ClearErrors() override {
    // A termios port keeps no error state that blocks further transfers.
    return static_cast<bool>(fd_);
  }

  bool WriteByte(std::uint8_t byte) override {
    if (!fd_) return false;
    for (;;) {
      const ssize_t written = ::write(fd_.get(), &byte, 1);
      if (written == 1) return true;
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno != EAGAIN) return false;
      if (!WaitReady(fd_.get(), POLLOUT)) return false;
    }
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!fd_) return std::nullopt;
    std::uint8_t byte = 0;
    if (!WaitReady(fd_.get(), POLLIN)) return std::nullopt;
    for (;;) {
      const ssize_t got = ::read(fd_.get(), &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) continue;
      return std::nullopt;
    }
  }

  void Close() override { fd_.reset(); }

  bool IsOpen() const override { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
  termios settings_{};
};

}  // namespace

std::unique_ptr<SerialPort> CreateSerialPort() { return std::make_unique<PosixSerialPort>(); }

}  // namespace zelvor::platform
