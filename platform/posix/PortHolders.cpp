#include "platform/PortHolders.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/posix/DevicePath.h"

namespace zelvor::platform {

namespace {

namespace fs = std::filesystem;

std::optional<long> ProcessId(const std::string& entryName) {
  long pid = 0;
  const char* end = entryName.data() + entryName.size();
  const auto [at, error] = std::from_chars(entryName.data(), end, pid);
  if (error != std::errc() || at != end || pid <= 0) return std::nullopt;
  return pid;
}

std::string ProgramName(const fs::path& processDir) {
  std::ifstream comm(processDir / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool HasOpen(const fs::path& processDir, const fs::path& device) {
  // Another user's process, or one that ended meanwhile, gives an error
  // here or on the way; the iterators' throwing forms are never used.
  std::error_code error;
  for (fs::directory_iterator fd(processDir / "fd", error), end; !error && fd != end;
       fd.increment(error)) {
    // Sockets, pipes and deleted files resolve to nothing.
    std::error_code unresolved;
    const fs::path target = fs::canonical(fd->path(), unresolved);
    if (!unresolved && target == device) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path ProcessRoot() { return "/proc"; }

std::vector<PortHolder> FindPortHolders(const std::string& portName,
                                        const std::filesystem::path& processRoot) {
  std::vector<PortHolder> holders;
  std::error_code error;
  // Links such as /dev/serial/by-id/... or a Wine COM port name the device
  // by another path than the holder opened it by.
  const fs::path device = fs::canonical(DevicePath(portName), error);
  if (error) return holders;
  for (fs::directory_iterator process(processRoot, error), end; !error && process != end;
       process.increment(error)) {
    const auto pid = ProcessId(process->path().filename().string());
    if (!pid || !HasOpen(process->path(), device)) continue;
    holders.push_back({*pid, ProgramName(process->path())});
  }
  std::sort(holders.begin(), holders.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace zelvor::platform
