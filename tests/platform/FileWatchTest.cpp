#include "platform/FileWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace zelvor::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Changes reach a watch through the system, which may hand them on a little
// later (Wine's server does); the deadline only guards against a hang, so
// that a slow machine never fails the test and only a change never seen does.
bool ChangeSeen(FileWatch& watch) {
  const auto deadline = Clock::now() + 5min;
  while (Clock::now() < deadline) {
    if (watch.TakeChanges()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("zelvor-watch-" + std::to_string(random()));
    fs::create_directories(folder_);
    target_ = folder_ / "program.hex";
    WriteFile(target_, ":00000001FF\n");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::unique_ptr<FileWatch> Watch(const fs::path& file) {
    std::string error;
    auto watch = WatchFile(file, error);
    EXPECT_TRUE(watch) << error;
    if (watch) watch->TakeChanges();
    return watch;
  }

  fs::path folder_;
  fs::path target_;
};

TEST_F(FileWatchTest, SeesEveryWayABuildReplacesTheFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& target)> change;
  } cases[] = {
      {"written in place", [](const fs::path& target) { WriteFile(target, ":00000001FF\n\n"); }},
      {"replaced by a rename",
       [](const fs::path& target) {
         fs::path temporary = target;
         temporary += ".tmp";
         WriteFile(temporary, ":00000001FF\n");
         fs::rename(temporary, target);
       }},
      {"touched",
       [](const fs::path& target) {
         fs::last_write_time(target, fs::last_write_time(target) + std::chrono::seconds(2));
       }},
      {"deleted and made again",
       [](const fs::path& target) {
         fs::remove(target);
         WriteFile(target, ":00000001FF\n");
       }},
  };
  const auto watch = Watch(target_);
  ASSERT_TRUE(watch);
  for (const Case& c : cases) {
    c.change(target_);
    EXPECT_TRUE(ChangeSeen(*watch)) << c.name;
    // The watch follows the file under its name, whatever became of the old one.
    WriteFile(target_, ":00000001FF\n");
    EXPECT_TRUE(ChangeSeen(*watch)) << "a write in place after: " << c.name;
  }
}

TEST_F(FileWatchTest, OtherFilesOfTheFolderDoNotCount) {
  const fs::path other = folder_ / "other.hex";
  WriteFile(other, "");
  const auto watch = Watch(target_);
  // A second watch on the other file tells when the system has handed the
  // folder's changes on: the first watch then has them as well.
  const auto otherWatch = Watch(other);
  ASSERT_TRUE(watch && otherWatch);
  WriteFile(other, ":00000001FF\n");
  ASSERT_TRUE(ChangeSeen(*otherWatch));
  EXPECT_FALSE(watch->TakeChanges());
  WriteFile(target_, ":00000001FF\n");
  EXPECT_TRUE(ChangeSeen(*watch));
}

TEST_F(FileWatchTest, AFileNotYetMadeIsSeenWhenItIs) {
  const auto watch = Watch(folder_ / "later.hex");
  ASSERT_TRUE(watch);
  WriteFile(folder_ / "later.hex", ":00000001FF\n");
  EXPECT_TRUE(ChangeSeen(*watch));
}

TEST_F(FileWatchTest, AFolderThatIsNoneIsRefusedWithAReason) {
  for (const fs::path& file : {folder_ / "missing" / "program.hex", target_ / "program.hex"}) {
    std::string error;
    EXPECT_FALSE(WatchFile(file, error)) << file;
    EXPECT_FALSE(error.empty()) << file;
  }
}

}  // namespace
}  // namespace zelvor::platform
