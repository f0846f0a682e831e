#include "platform/SerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/DevicePath.h"
#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

// Waits for the descriptor to become ready, restarting after signals, for at
// most `limit` in all.
bool WaitReady(int fd, short events, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) return (entry.revents & events) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::optional<speed_t> SpeedCode(std::uint32_t baud) {
  struct Speed {
    std::uint32_t baud;
    speed_t code;
  };
  static constexpr Speed speeds[] = {
      {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
      {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
      {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const auto& speed : speeds) {
    if (speed.baud == baud) return speed.code;
  }
  return std::nullopt;
}

std::optional<tcflag_t> SizeFlag(std::uint8_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    case 8:
      return CS8;
    default:
      return std::nullopt;
  }
}

// The terminal the user types into and reads from: the controlling terminal,
// or one that standard input, output or error is. A write to it would send
// frames into the user's own screen and leave the shell in raw mode; it is
// never what was meant.
bool IsOwnTerminal(int fd) {
  // Succeeds only for the caller's controlling terminal.
  if (::tcgetsid(fd) != -1) return true;
  struct stat port {};
  if (::fstat(fd, &port) != 0 || !S_ISCHR(port.st_mode)) return false;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat other {};
    if (::isatty(standard) == 1 && ::fstat(standard, &other) == 0 && S_ISCHR(other.st_mode) &&
        other.st_rdev == port.st_rdev) {
      return true;
    }
  }
  return false;
}

class PosixSerialPort final : public SerialPort {
 public:
  bool Open(const std::string& portName) override {
    Close();
    if (portName.empty()) return Fail("no port name given");
    UniqueFd fd(::open(DevicePath(portName).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return FailWithErrno();
    // TIOCEXCL alone does not stop root, so a lock on the device makes the
    // open exclusive for every copy of this program as well.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        return Fail("the port is in use by another program", PortFailure::Busy);
      }
      return FailWithErrno();
    }
    if (::isatty(fd.get()) == 0) {
      return Fail("not a serial port: " + ErrnoText(errno), PortFailure::NotASerialPort);
    }
    if (IsOwnTerminal(fd.get())) {
      return Fail("the terminal this program runs in, not a board's port",
                  PortFailure::NotASerialPort);
    }
    ::ioctl(fd.get(), TIOCEXCL);
    fd_ = std::move(fd);
    settingsRead_ = false;
    AskForLowLatency();
    return true;
  }

  bool ReadLineSettings() override {
    if (!fd_) return NotOpen();
    if (::tcgetattr(fd_.get(), &settings_) != 0) return FailWithErrno();
    settingsRead_ = true;
    return true;
  }

  bool WriteLineSettings(const LineSettings& wanted) override {
    if (!fd_) return NotOpen();
    const auto speed = SpeedCode(wanted.baud);
    if (!speed) return Fail("unsupported baud rate " + std::to_string(wanted.baud));
    const auto size = SizeFlag(wanted.dataBits);
    if (!size) return Fail("unsupported data bits " + std::to_string(wanted.dataBits));
    termios raw = settings_;
    ::cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    raw.c_cflag |= *size | CREAD | CLOCAL;
    if (wanted.parity != Parity::None) raw.c_cflag |= PARENB;
    if (wanted.parity == Parity::Odd) raw.c_cflag |= PARODD;
    if (wanted.stopBits == StopBits::Two) raw.c_cflag |= CSTOPB;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::cfsetispeed(&raw, *speed) != 0 || ::cfsetospeed(&raw, *speed) != 0) {
      return FailWithErrno();
    }
    if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) return FailWithErrno();
    // The driver leaves DTR and RTS low; the program alone works DTR. A
    // pseudo-terminal has no modem lines, so failure here is expected there.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIC, &lines);
    return true;
  }

  bool SetTimeouts(const ByteTimeouts& timeouts) override {
    // termios keeps no time-outs of ours: reads and writes wait with poll().
    if (!fd_) return NotOpen();
    timeouts_ = timeouts;
    return true;
  }

  bool Purge(PurgeMode) override {
    // termios has no transfers to abort: both modes discard both buffers.
    if (!fd_) return NotOpen();
    return ::tcflush(fd_.get(), TCIOFLUSH) == 0 || FailWithErrno();
  }

  bool SetDtr(bool raised) override {
    if (!fd_) return NotOpen();
    int line = TIOCM_DTR;
    return ::ioctl(fd_.get(), raised ? TIOCMBIS : TIOCMBIC, &line) == 0 || FailWithErrno();
  }

  bool ClearErrors() override {
    // A termios port keeps no error state that blocks further transfers.
    return fd_ || NotOpen();
  }

  std::optional<std::size_t> BytesWaiting() override {
    int count = 0;
    if (!fd_ || ::ioctl(fd_.get(), FIONREAD, &count) != 0 || count < 0) return std::nullopt;
    return static_cast<std::size_t>(count);
  }

  bool WriteByte(std::uint8_t byte) override {
    if (!fd_) return NotOpen();
    for (;;) {
      const ssize_t written = ::write(fd_.get(), &byte, 1);
      if (written == 1) return true;
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno != EAGAIN) return FailWithErrno();
      if (!WaitReady(fd_.get(), POLLOUT, timeouts_.ForOneByte())) {
        return Fail("the write timed out");
      }
    }
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!fd_) {
      NotOpen();
      return std::nullopt;
    }
    std::uint8_t byte = 0;
    if (!WaitReady(fd_.get(), POLLIN, timeouts_.ForOneByte())) return std::nullopt;
    for (;;) {
      const ssize_t got = ::read(fd_.get(), &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) FailWithErrno();
      return std::nullopt;
    }
  }

  void Close() override {
    if (fd_ && lowLatencyAdded_) {
      // Left as it was found: other programs on the port may rely on it.
      serial_struct serial{};
      if (::ioctl(fd_.get(), TIOCGSERIAL, &serial) == 0) {
        serial.flags &= ~ASYNC_LOW_LATENCY;
        ::ioctl(fd_.get(), TIOCSSERIAL, &serial);
      }
    }
    lowLatencyAdded_ = false;
    // Whoever uses the terminal next (a console on a UART, a modem, a
    // program that expects cooked mode) finds the settings it had. HUPCL
    // stays as the write left it: bringing it back would drop DTR on close,
    // which resets many boards.
    if (fd_ && settingsRead_) {
      termios restored = settings_;
      termios now{};
      if (::tcgetattr(fd_.get(), &now) == 0) {
        restored.c_cflag = (restored.c_cflag & ~static_cast<tcflag_t>(HUPCL)) |
                           (now.c_cflag & static_cast<tcflag_t>(HUPCL));
      }
      ::tcsetattr(fd_.get(), TCSANOW, &restored);
    }
    settingsRead_ = false;
    fd_.reset();
  }

  bool IsOpen() const override { return static_cast<bool>(fd_); }

  std::string FailureReason() const override { return reason_; }
  PortFailure FailureKind() const override { return kind_; }

 private:
  // Every answer of the board waits in a USB-serial converter for its latency
  // timer; ftdi_sio sets the timer to 1 ms for a port in low-latency mode
  // instead of the 16 ms it starts with. Ports without the setting (a
  // pseudo-terminal, most others) refuse, which costs nothing.
  void AskForLowLatency() {
    serial_struct serial{};
    if (::ioctl(fd_.get(), TIOCGSERIAL, &serial) != 0) return;
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    lowLatencyAdded_ = ::ioctl(fd_.get(), TIOCSSERIAL, &serial) == 0;
  }

  static std::string ErrnoText(int error) { return std::strerror(error); }

  static PortFailure KindOf(int error) {
    switch (error) {
      case ENOENT:
      case ENOTDIR:
      // A serial device node whose hardware is not there (ttyS5 on a PC
      // with two UARTs, a converter unplugged while its node lingers).
      case ENODEV:
      case ENXIO:
        return PortFailure::NotFound;
      case EACCES:
      case EPERM:
        return PortFailure::AccessDenied;
      // TIOCEXCL set by another program.
      case EBUSY:
        return PortFailure::Busy;
      default:
        return PortFailure::Other;
    }
  }

  bool Fail(std::string reason, PortFailure kind = PortFailure::Other) {
    reason_ = std::move(reason);
    kind_ = kind;
    return false;
  }
  bool FailWithErrno() {
    const int error = errno;
    return Fail(ErrnoText(error), KindOf(error));
  }
  bool NotOpen() { return Fail("the port is not open"); }

  UniqueFd fd_;
  termios settings_{};
  // settings_ holds what the port had before this program set it up.
  bool settingsRead_ = false;
  ByteTimeouts timeouts_;
  std::string reason_;
  PortFailure kind_ = PortFailure::None;
  bool lowLatencyAdded_ = false;
};

}  // namespace

std::unique_ptr<SerialPort> CreateLocalSerialPort() { return std::make_unique<PosixSerialPort>(); }

}  // namespace zelvor::platform
