#pragma once

#include <filesystem>
#include <string>

namespace zelvor::testing {

// A file with the given bytes in a fresh temporary folder, removed afterwards.
class TempHexFile {
 public:
  explicit TempHexFile(const std::string& content);
  ~TempHexFile();
  TempHexFile(const TempHexFile&) = delete;
  TempHexFile& operator=(const TempHexFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

}  // namespace zelvor::testing
