#pragma once

#include <cstddef>
#include <cstdint>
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

  // Back to the first line of the same bytes. False: it cannot be read.
  virtual bool Rewind() = 0;
  bool AtEnd();
  bool ReadLine(std::string& line);
  // How long the line ReadLine gave last really was, line end excluded: more
  // than the line's size when the rest was skipped.
  std::uint64_t LastLineLength() const { return lastLineLength_; }
  // How many records the line ReadLine gave last hides behind a carriage
  // return that no line feed follows: a file whose lines end in CR alone is
  // one line, and only its first record is read.
  std::uint64_t LastLineHiddenRecords() const { return lastLineHidden_; }
  // A read went wrong; FailureReason says why.
  bool Failed() const { return failed_; }
  const std::string& FailureReason() const { return reason_; }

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
  std::uint64_t lastLineLength_ = 0;
  std::uint64_t lastLineHidden_ = 0;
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

}  // namespace zelvor
