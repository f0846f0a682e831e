#pragma once

#include <cstdint>
#include <optional>

namespace zelvor::platform {

// What the calling process holds of the system just now, for a benchmark
// that looks for leaks over many runs. A figure the system cannot give is
// left empty.
struct ProcessFigures {
  // Open file descriptors, or handles of every kind on Windows.
  std::optional<std::uint64_t> openHandles;
  // Resident memory: the working set on Windows.
  std::optional<std::uint64_t> residentBytes;
  // The most resident memory the process has had since it started.
  std::optional<std::uint64_t> peakResidentBytes;
};

ProcessFigures ReadProcessFigures();

}  // namespace zelvor::platform
