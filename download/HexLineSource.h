#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zelvor {

// A HEX file read as 8-bit text, one line at a time. A line ends at a line
// feed or at a carriage return and line feed, and the line end is not part of
// it; a carriage return that ends the file belongs to the last line. Only the
// first LongestUsefulLine characters of a line are kept, the rest is skipped,
// so a file with a line of a gigabyte costs no memory.
class HexLineSource {
 public:
  virtual ~HexLineSource() = default;

  // Back to the first line, reading the source afresh. False: it cannot be read.
  virtual bool Rewind() = 0;
  bool AtEnd();
  bool ReadLine(std::string& line);
  // How long the line ReadLine gave last really was, line end excluded: more
  // than the line's size when the rest was skipped.
  std::uint64_t LastLineLength() const { return lastLineLength_; }
  // A read went wrong; FailureReason says why.
  bool Failed() const { return failed_; }
  const std::string& FailureReason() const { return reason_; }
  // Reads on to the end of the source, for the sake of the fingerprint.
  bool SkipToEnd();
  // Of every byte read since the first line, so that two passes over the
  // source can tell whether they read the same bytes.
  std::uint64_t Fingerprint() const { return fingerprint_; }
  std::uint64_t BytesRead() const { return bytesRead_; }

 protected:
  // Up to size bytes of the source, 0 at its end, or a negative number after
  // a failure that Fail has been told of.
  virtual std::ptrdiff_t Fill(char* buffer, std::size_t size) = 0;
  // Forgets what was read ahead and any earlier failure.
  void Restart();
  bool Fail(std::string reason);

 private:
  bool Refill();

  char buffer_[4096];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  // FNV-1a: cheap next to the read itself, and a changed file is caught by
  // any changed byte, not only by a changed size or time stamp.
  static constexpr std::uint64_t FingerprintBasis = 0xCBF29CE484222325ull;
  static constexpr std::uint64_t FingerprintPrime = 0x100000001B3ull;
  std::uint64_t fingerprint_ = FingerprintBasis;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t lastLineLength_ = 0;
  bool failed_ = false;
  std::string reason_;
};

// Lines from bytes in memory, which must outlive the source.
class MemoryLineSource final : public HexLineSource {
 public:
  explicit MemoryLineSource(std::string_view bytes) : bytes_(bytes) {}
  bool Rewind() override;

 private:
  std::ptrdiff_t Fill(char* buffer, std::size_t size) override;

  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Lines from a file, opened afresh by every Rewind.
class FileLineSource final : public HexLineSource {
 public:
  // Binds the source to the file and opens it at the first line.
  bool Open(const std::filesystem::path& path);
  bool Rewind() override;
  void Close();
  bool IsOpen() const { return stream_.is_open(); }

 private:
  std::ptrdiff_t Fill(char* buffer, std::size_t size) override;

  std::filesystem::path path_;
  std::ifstream stream_;
};

}  // namespace zelvor
