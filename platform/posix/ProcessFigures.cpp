/*
 * Reads the process's own figures from /proc/self: open descriptors counted from the fd folder,
 * current and peak resident memory parsed from the status text. A memory figure that cannot be
 * read stays empty.
 */
#include "platform/ProcessFigures.h"

#include <dirent.h>

#include <fstream>
#include <memory>
#include <string>

namespace zelvor::platform {

namespace {

// A line such as "VmRSS:	    5432 kB" of /proc/self/status.
std::optional<std::uint64_t> StatusKilobytes(const std::string& status, const char* field) {
  // The leading newline ties the match to the start of a line; the caller puts one before the text
  // so that the first line can match too.
  const std::string key = std::string("\n") + field + ":";
  const auto at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  try {
    // The result is in bytes: stoull skips the blanks and stops at " kB", so 5432 kB gives
    // 5562368. It throws when no number follows.
    return std::stoull(status.substr(at + key.size())) * 1024;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

ProcessFigures ReadProcessFigures() {
  ProcessFigures figures;
  if (std::unique_ptr<DIR, DirCloser> fds{::opendir("/proc/self/fd")}) {
    std::uint64_t count = 0;
    while (const dirent* entry = ::readdir(fds.get())) {
      if (entry->d_name[0] != '.') ++count;
    }
    // The listing's own descriptor is not the program's.
    figures.openHandles = count - 1;
  }
  std::ifstream file("/proc/self/status");
  const std::string status =
      "\n" + std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  figures.residentBytes = StatusKilobytes(status, "VmRSS");
  figures.peakResidentBytes = StatusKilobytes(status, "VmHWM");
  return figures;
}

}  // namespace zelvor::platform
