#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "download/HexLineSource.h"

namespace zelvor {

// A HEX file for a PIC18 of this board is a few hundred KiB at most; a file
// of more is no HEX file for it, and reading on would only fill memory (or,
// for /dev/zero, never end).
inline constexpr std::uint64_t HexFileSizeLimit = std::uint64_t{64} << 20;

// A file's bytes, read once and kept in memory for every pass over them. They
// are kept in blocks rather than one string, so that a file read from a pipe
// never needs a second, larger copy while it grows.
class HexText {
 public:
  HexText() = default;
  explicit HexText(std::string_view bytes) { Append(bytes.data(), bytes.size()); }

  std::uint64_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // Up to size bytes from offset on; fewer at the end.
  std::size_t Copy(std::uint64_t offset, char* into, std::size_t size) const;
  void Append(const char* bytes, std::size_t size);
  // Room for the next bytes, to be read into directly and then Commit-ted.
  std::pair<char*, std::size_t> Room();
  void Commit(std::size_t size) { size_ += size; }

  static constexpr std::size_t BlockSize = std::size_t{1} << 20;

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::uint64_t size_ = 0;
};

// Lines of a HexText, which must outlive the source; Rewind starts again at
// the first line of the same bytes.
class HexTextLineSource final : public HexLineSource {
 public:
  explicit HexTextLineSource(const HexText& text) : text_(text) {}
  bool Rewind() override;

 private:
  std::ptrdiff_t Fill(char* buffer, std::size_t size) override;

  const HexText& text_;
  std::uint64_t offset_ = 0;
};

// How the one read of a HEX file went.
struct HexFileRead {
  enum class Outcome { Read, Failed, Cancelled };
  Outcome outcome = Outcome::Failed;
  HexText text;
  // Why it failed: the system's word, or that the file is too large.
  std::string reason;
  bool Read() const { return outcome == Outcome::Read; }
};

// Reads the whole file at path (a regular file, a pipe, a FIFO, a device)
// into memory, refusing it once it holds more than limit bytes. A wait the
// operating system breaks off for a signal asks interrupted() whether to give
// up (Cancelled) or to wait on; without interrupted, it waits on.
HexFileRead ReadHexFile(const std::filesystem::path& path,
                        const std::function<bool()>& interrupted = {},
                        std::uint64_t limit = HexFileSizeLimit);

// "64 MiB": the limit as the reason for a refusal names it.
std::string SizeLimitText(std::uint64_t limit);

}  // namespace zelvor
