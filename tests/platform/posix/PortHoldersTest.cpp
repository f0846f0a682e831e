#include "platform/PortHolders.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {
namespace {

namespace fs = std::filesystem;

class FakeProcessTree : public ::testing::Test {
 protected:
  FakeProcessTree() {
    root_ = fs::temp_directory_path() /
            ("zelvor-proc-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "dev" / "serial");
    std::ofstream(device_ = root_ / "dev" / "ttyUSB0");
    std::ofstream(other_ = root_ / "dev" / "ttyUSB1");
    byId_ = root_ / "dev" / "serial" / "usb-Zelvor-if00";
    fs::create_symlink("../ttyUSB0", byId_);
  }
  ~FakeProcessTree() override { fs::remove_all(root_); }

  // A process under proc/ with the given name and open files.
  void Process(const std::string& pid, const std::string& comm,
               const std::vector<fs::path>& files) {
    const fs::path dir = root_ / "proc" / pid;
    fs::create_directories(dir / "fd");
    std::ofstream(dir / "comm") << comm << "\n";
    int fd = 3;
    for (const fs::path& file : files) fs::create_symlink(file, dir / "fd" / std::to_string(fd++));
  }

  fs::path root_, device_, other_, byId_;
};

TEST_F(FakeProcessTree, FindsEveryProcessWithTheDeviceOpenByWhateverPath) {
  Process("4711", "minicom", {other_, device_});
  Process("812", "ModemManager", {byId_});
  Process("1", "init", {other_});
  // Sockets and pipes are links that resolve to nothing.
  Process("77", "sshd", {"socket:[4242]", "pipe:[17]"});
  // Another user's process: its open files cannot be listed.
  fs::create_directories(root_ / "proc" / "9000");
  std::ofstream(root_ / "proc" / "9000" / "comm") << "cron\n";
  fs::create_directory_symlink("4711", root_ / "proc" / "self");

  for (const std::string& port : {device_.string(), byId_.string()}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(FindPortHolders(port, root_ / "proc"),
              (std::vector<PortHolder>{{812, "ModemManager"}, {4711, "minicom"}}));
  }
  EXPECT_TRUE(FindPortHolders((root_ / "dev" / "ttyUSB9").string(), root_ / "proc").empty());
  EXPECT_TRUE(FindPortHolders(device_.string(), root_ / "no-proc").empty());
}

// The real /proc: a child process holding a pseudo-terminal is named.
TEST(PortHoldersTest, NamesTheProcessThatHoldsAPseudoTerminal) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  const UniqueFd masterFd(master);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The terminal stays open across exec: openpty's descriptors are inherited.
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  std::vector<PortHolder> holders;
  // The child is named "sleep" once it has started the program.
  for (int attempt = 0; attempt < 6000; ++attempt) {
    holders = FindPortHolders(name, ProcessRoot());
    if (!holders.empty() && holders.front().name == "sleep") break;
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(holders, (std::vector<PortHolder>{{child, "sleep"}}));
  EXPECT_TRUE(FindPortHolders(name, ProcessRoot()).empty()) << "nobody holds it any more";
}

}  // namespace
}  // namespace zelvor::platform
