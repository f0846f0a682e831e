/*
 * Writes the given content to program.hex in a uniquely named temporary folder, and deletes that
 * folder with everything in it on destruction.
 */
#include "tests/support/TempHexFile.h"

#include <atomic>
#include <fstream>
#include <random>

namespace zelvor::testing {

TempHexFile::TempHexFile(const std::string& content) {
  static std::atomic<unsigned> counter{0};
  // The random stamp keeps test processes apart, the counter the files within one process.
  const auto stamp = std::random_device{}();
  folder_ = std::filesystem::temp_directory_path() /
            ("zelvor-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(folder_);
  path_ = folder_ / "program.hex";
  // Binary mode keeps line endings as given. The temporary stream closes at the end of this
  // statement, so the content is written out before a test opens the file.
  std::ofstream(path_, std::ios::binary) << content;
}

TempHexFile::~TempHexFile() {
  // With an error code remove_all reports a failed deletion here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace zelvor::testing
