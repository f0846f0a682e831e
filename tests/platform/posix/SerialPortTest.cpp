#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "download/TfrmBootloader.h"
#include "platform/PseudoTerminal.h"
#include "platform/SerialPort.h"
#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {
namespace {

const auto ByteTimeout = BoardByteTimeouts.ForOneByte();

// A pseudo-terminal left in its default cooked mode, as a fresh port is.
class PtyTest : public ::testing::Test {
 protected:
  PtyTest() {
    int m = -1;
    int s = -1;
    char name[256] = {};
    // If this fails, path_ stays empty; a constructor cannot use ASSERT, so a test has to check
    // the path itself.
    if (::openpty(&m, &s, name, nullptr, nullptr) == 0) {
      master_.reset(m);
      // Held for the whole test, so that closing the port under test does not leave the terminal
      // without an open slave end.
      slave_.reset(s);
      path_ = name;
    }
  }

  // The steps use EXPECT because ASSERT cannot be used in a function that returns a value; a
  // failed step is recorded and the port is still returned.
  std::unique_ptr<SerialPort> OpenConfigured() {
    auto port = CreateSerialPort();
    EXPECT_TRUE(port->Open(path_));
    EXPECT_TRUE(port->ReadLineSettings());
    EXPECT_TRUE(port->WriteLineSettings(BoardLineSettings));
    EXPECT_TRUE(port->SetTimeouts(BoardByteTimeouts));
    EXPECT_TRUE(port->Purge(PurgeMode::AbortAndClear));
    return port;
  }

  // Stops at count bytes, or after one second of silence, which starts afresh with each chunk. A
  // chunk may carry more than was asked for, so stray extra bytes can show up in the caller's
  // comparison.
  std::vector<std::uint8_t> ReadMaster(std::size_t count) {
    std::vector<std::uint8_t> got;
    while (got.size() < count) {
      pollfd entry{master_.get(), POLLIN, 0};
      if (::poll(&entry, 1, 1000) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  UniqueFd master_;
  UniqueFd slave_;
  std::string path_;
};

TEST_F(PtyTest, EveryByteValuePassesUnchangedBothWays) {
  ASSERT_FALSE(path_.empty());
  auto port = OpenConfigured();
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);

  // In cooked mode 0x0A would reach the master as 0x0D 0x0A, making the result longer than 256
  // bytes.
  for (std::uint8_t b : all) ASSERT_TRUE(port->WriteByte(b));
  EXPECT_EQ(ReadMaster(all.size()), all) << "no CR/LF translation, no XON/XOFF";

  // Towards the port, cooked mode would turn 0x0D into 0x0A and take 0x03 as an interrupt instead
  // of data.
  ASSERT_EQ(::write(master_.get(), all.data(), all.size()), 256);
  std::vector<std::uint8_t> received;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto b = port->ReadByte();
    ASSERT_TRUE(b.has_value()) << "byte " << i;
    received.push_back(*b);
  }
  EXPECT_EQ(received, all) << "no echo, no line editing, no signals";
}

TEST_F(PtyTest, ReadGivesUpAfterTheTimeout) {
  auto port = OpenConfigured();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port->ReadByte().has_value());
  // Only a lower bound is checked, since a busy machine may stretch the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, ByteTimeout);

  const std::uint8_t k = 'K';
  ASSERT_EQ(::write(master_.get(), &k, 1), 1);
  EXPECT_EQ(port->ReadByte(), std::optional<std::uint8_t>('K'));
}

TEST_F(PtyTest, OpenIsExclusive) {
  auto first = CreateSerialPort();
  // The fixture's own slave descriptor is open already, so a merely open device must not count as
  // busy.
  ASSERT_TRUE(first->Open(path_));
  EXPECT_EQ(first->FailureKind(), PortFailure::None);
  auto second = CreateSerialPort();
  EXPECT_FALSE(second->Open(path_));
  EXPECT_EQ(second->FailureKind(), PortFailure::Busy);
  first->Close();
  EXPECT_TRUE(CreateSerialPort()->Open(path_)) << "free again once closed";
}

TEST_F(PtyTest, BareNameIsLookedUpUnderDev) {
  ASSERT_EQ(path_.rfind("/dev/", 0), 0u);
  // Dropping the five characters of "/dev/" turns a path such as /dev/pts/3 into pts/3.
  EXPECT_TRUE(CreateSerialPort()->Open(path_.substr(5)));
}

TEST_F(PtyTest, PurgeDiscardsWhatCameIn) {
  auto port = OpenConfigured();
  const std::uint8_t bytes[] = {0x55, 0x4B, 0x4B};
  ASSERT_EQ(::write(master_.get(), bytes, sizeof bytes), 3);
  // The purge proves something only once the bytes have crossed the terminal.
  std::optional<std::size_t> waiting;
  // Looks for up to 6000 x 10 ms, about a minute; a failed query counts as 0 here and shows up in
  // the comparison after the loop.
  for (int look = 0; look < 6000 && (waiting = port->BytesWaiting()).value_or(0) < 3; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
  ASSERT_EQ(waiting, std::optional<std::size_t>(3));
  EXPECT_TRUE(port->Purge(PurgeMode::Clear));
  EXPECT_EQ(port->BytesWaiting(), std::optional<std::size_t>(0));
  EXPECT_FALSE(port->ReadByte().has_value());
  port->Close();
  // A closed port gives no count at all, which differs from an open one with 0 bytes waiting.
  EXPECT_EQ(port->BytesWaiting(), std::nullopt);
}

TEST_F(PtyTest, ClosedPortFailsAtOnce) {
  auto port = OpenConfigured();
  // Were a closed port to wait out its time-outs, the reads below would take
  // hours and the test's time limit would end it: no bound on a busy
  // machine's clock is needed to see the fault.
  ASSERT_TRUE(port->SetTimeouts(ByteTimeouts{.constant = std::chrono::hours{1}}));
  // The second call must be harmless.
  port->Close();
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(port->WriteByte(0xC1));
  EXPECT_FALSE(port->ReadByte().has_value());
  EXPECT_FALSE(port->SetDtr(true));
  EXPECT_FALSE(port->Purge(PurgeMode::Clear));
  EXPECT_TRUE(ReadMaster(1).empty());
}

// The simulated board unplugged: the program's port stays open but dead.
TEST(PseudoTerminalTest, HangUpFailsTheOtherEndsTransfers) {
  std::string error;
  auto terminal = OpenPseudoTerminal(error);
  ASSERT_TRUE(terminal) << error;
  auto port = CreateSerialPort();
  ASSERT_TRUE(port->Open(terminal->DevicePath()));
  ASSERT_TRUE(port->ReadLineSettings());
  ASSERT_TRUE(port->WriteLineSettings(BoardLineSettings));
  ASSERT_TRUE(port->SetTimeouts(BoardByteTimeouts));
  // One byte crosses first, so that the failures after the hang-up cannot come from a link that
  // never worked.
  ASSERT_TRUE(port->WriteByte(0xC1));
  std::vector<std::uint8_t> got;
  ASSERT_EQ(terminal->Read(got, std::chrono::seconds{5}), PseudoTerminal::ReadResult::Data);
  EXPECT_EQ(got, std::vector<std::uint8_t>{0xC1});

  terminal->HangUp();
  EXPECT_FALSE(port->WriteByte(0xC1));
  EXPECT_FALSE(port->ReadByte().has_value());
  EXPECT_EQ(terminal->Read(got, std::chrono::milliseconds{1}), PseudoTerminal::ReadResult::Stopped);
  EXPECT_FALSE(terminal->Write({0x4B}));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
}

TEST(SerialPortTest, MissingOrNonSerialDevicesDoNotOpenAndSayWhy) {
  // A path that runs through a non-directory, as /dev/null/ttyUSB0 does, must count as not found
  // just like an absent name.
  struct Case {
    const char* name;
    PortFailure kind;
  } cases[] = {
      {"/dev/zelvor-no-such-port", PortFailure::NotFound},
      {"zelvor-no-such-port", PortFailure::NotFound},
      {"/dev/null/ttyUSB0", PortFailure::NotFound},
      {"/dev/null", PortFailure::NotASerialPort},
      {"", PortFailure::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = CreateSerialPort();
    EXPECT_FALSE(port->Open(c.name));
    EXPECT_EQ(port->FailureKind(), c.kind);
  }
}

// Root opens a port whatever its mode, so the open is tried in a child that
// has given root up.
TEST_F(PtyTest, PortWithoutPermissionIsAccessDenied) {
  ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it never runs the rest of the test program. Its exit
  // status carries the result: 100 if root could not be given up, 101 if the port opened,
  // otherwise the failure kind.
  if (child == 0) {
    constexpr uid_t Nobody = 65534;
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) ::_exit(100);
    auto port = CreateSerialPort();
    const bool opened = port->Open(path_);
    ::_exit(opened ? 101 : static_cast<int>(port->FailureKind()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PortFailure::AccessDenied));
}

// The shell's own terminal named as the port: the child makes the
// pseudo-terminal its controlling terminal, as a login shell has its own, and
// opens it by its path and as /dev/tty. Each exit status is a failure kind,
// or 101 when the port opened.
TEST_F(PtyTest, TheTerminalThisProgramRunsInIsRefused) {
  for (const bool byTtyName : {false, true}) {
    SCOPED_TRACE(byTtyName ? "/dev/tty" : path_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setsid() < 0 || ::ioctl(slave_.get(), TIOCSCTTY, 0) != 0) ::_exit(100);
      auto port = CreateSerialPort();
      const bool opened = port->Open(byTtyName ? "/dev/tty" : path_);
      if (!opened &&
          port->FailureReason().find("the terminal this program runs in") == std::string::npos) {
        ::_exit(102);
      }
      ::_exit(opened ? 101 : static_cast<int>(port->FailureKind()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PortFailure::NotASerialPort));
  }
}

// A terminal set up for a write is left, once closed, with the settings it
// had: a console left in raw mode echoes nothing and mangles line ends.
TEST_F(PtyTest, ClosingPutsBackTheTerminalsSettings) {
  termios before{};
  ASSERT_EQ(::tcgetattr(slave_.get(), &before), 0);
  before.c_lflag |= ICANON | ECHO | ISIG;
  before.c_iflag |= ICRNL | IXON;
  before.c_oflag |= OPOST | ONLCR;
  ASSERT_EQ(::tcsetattr(slave_.get(), TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(slave_.get(), &before), 0);

  auto port = OpenConfigured();
  termios during{};
  ASSERT_EQ(::tcgetattr(slave_.get(), &during), 0);
  ASSERT_EQ(during.c_lflag & ICANON, 0u) << "the write runs in raw mode";
  port->Close();

  termios after{};
  ASSERT_EQ(::tcgetattr(slave_.get(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag & ~static_cast<tcflag_t>(HUPCL),
            before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
  EXPECT_EQ(std::vector<cc_t>(after.c_cc, after.c_cc + NCCS),
            std::vector<cc_t>(before.c_cc, before.c_cc + NCCS));
}

}  // namespace
}  // namespace zelvor::platform
