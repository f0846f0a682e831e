/*
 * Cuts a byte source into lines while holding no more than one block and one shortened line.
 * ReadLine and AtEnd draw blocks through Refill, which calls the subclass's Fill and hashes the
 * bytes as they arrive, so the fingerprint runs ahead of the lines handed out. Rewind must come
 * before a second pass, and a failure sticks until then.
 */
#include "download/HexLineSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "download/Images.h"

namespace zelvor {

void HexLineSource::Restart() {
  position_ = filled_ = 0;
  fingerprint_ = FingerprintBasis;
  bytesRead_ = 0;
  lastLineLength_ = 0;
  failed_ = false;
  reason_.clear();
}

bool HexLineSource::Fail(std::string reason) {
  failed_ = true;
  reason_ = std::move(reason);
  return false;
}

bool HexLineSource::Refill() {
  if (failed_) return false;
  // Whatever was left in the buffer is dropped here, so ReadLine and AtEnd call this only when it
  // is used up; SkipToEnd has no need of the rest.
  position_ = filled_ = 0;
  const std::ptrdiff_t got = Fill(buffer_, sizeof buffer_);
  if (got < 0) {
    if (!failed_) Fail("read error");
    return false;
  }
  filled_ = static_cast<std::size_t>(got);
  std::uint64_t print = fingerprint_;
  for (std::size_t i = 0; i < filled_; ++i) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed.
    print = (print ^ static_cast<unsigned char>(buffer_[i])) * FingerprintPrime;
  }
  fingerprint_ = print;
  bytesRead_ += filled_;
  return filled_ > 0;
}

bool HexLineSource::SkipToEnd() {
  while (Refill()) {
  }
  return !failed_;
}

// Also true after a failed read, so Failed has to tell the two apart.
bool HexLineSource::AtEnd() { return position_ == filled_ && !Refill(); }

// At the end of the source it gives true with an empty line, so AtEnd must be asked first; false
// means a failure.
bool HexLineSource::ReadLine(std::string& line) {
  line.clear();
  if (failed_) return false;
  // One character beyond the useful ones is kept, so that a carriage return
  // right behind them is still seen as part of the line end.
  constexpr std::size_t Kept = LongestUsefulLine + 1;
  std::size_t consumed = 0;
  bool lastWasReturn = false;
  for (;;) {
    if (position_ == filled_ && !Refill()) {
      if (failed_) return false;
      break;
    }
    const char* start = buffer_ + position_;
    const char* end = buffer_ + filled_;
    const char* feed = std::find(start, end, '\n');
    const auto length = static_cast<std::size_t>(feed - start);
    line.append(start, std::min(length, Kept - line.size()));
    consumed += length;
    // A block can begin with the line feed; then length is 0 and the flag kept from the block
    // before still tells of its carriage return.
    if (length > 0) lastWasReturn = feed[-1] == '\r';
    position_ = static_cast<std::size_t>(feed - buffer_);
    if (feed != end) {
      ++position_;
      // The return of a CR LF pair was kept only if the line had room for it.
      if (lastWasReturn && consumed <= Kept) line.pop_back();
      if (lastWasReturn) --consumed;
      break;
    }
  }
  lastLineLength_ = consumed;
  if (line.size() > LongestUsefulLine) line.resize(LongestUsefulLine);
  return true;
}

bool MemoryLineSource::Rewind() {
  Restart();
  offset_ = 0;
  return true;
}

std::ptrdiff_t MemoryLineSource::Fill(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, bytes_.size() - offset_);
  std::memcpy(buffer, bytes_.data() + offset_, count);
  offset_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

bool FileLineSource::Open(const std::filesystem::path& path) {
  path_ = path;
  return Rewind();
}

bool FileLineSource::Rewind() {
  Close();
  Restart();
  errno = 0;
  stream_.open(path_, std::ios::in | std::ios::binary);
  if (!stream_.is_open()) {
    return Fail(errno != 0 ? std::strerror(errno) : "the file cannot be opened");
  }
  return true;
}

void FileLineSource::Close() {
  if (stream_.is_open()) stream_.close();
  stream_.clear();
}

std::ptrdiff_t FileLineSource::Fill(char* buffer, std::size_t size) {
  if (!stream_.is_open()) {
    Fail("the file is not open");
    return -1;
  }
  errno = 0;
  stream_.read(buffer, static_cast<std::streamsize>(size));
  // Only bad means a real error: reading the last, short block also sets the fail flag.
  if (stream_.bad()) {
    Fail(errno != 0 ? std::strerror(errno) : "read error");
    return -1;
  }
  const std::streamsize got = stream_.gcount();
  // A short read sets eof and fail; the next call must still read on cleanly.
  if (stream_.eof()) stream_.clear(std::ios::eofbit);
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace zelvor
