#include "download/HexLineSource.h"

#include <algorithm>
#include <cstring>

#include "download/MemoryImages.h"

namespace zelvor {

void HexLineSource::Restart() {
  position_ = filled_ = 0;
  lastLineLength_ = 0;
  lastLineHidden_ = 0;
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
  position_ = filled_ = 0;
  const std::ptrdiff_t got = Fill(buffer_, sizeof buffer_);
  if (got < 0) {
    if (!failed_) Fail("read error");
    return false;
  }
  filled_ = static_cast<std::size_t>(got);
  return filled_ > 0;
}

// Also true after a failed read, so Failed has to tell the two apart.
bool HexLineSource::AtEnd() { return position_ == filled_ && !Refill(); }

bool HexLineSource::ReadLine(std::string& line) {
  line.clear();
  if (failed_) return false;
  // One character beyond the useful ones is kept, so that a carriage return
  // right behind them is still seen as part of the line end.
  constexpr std::size_t Kept = LongestUsefulLine + 1;
  std::size_t consumed = 0;
  std::uint64_t hidden = 0;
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
    // A record start right behind a carriage return, the return possibly
    // at the end of the bytes read before.
    for (const char* c = start; c != feed; ++c) {
      if (*c == ':' && (c != start ? c[-1] == '\r' : lastWasReturn)) ++hidden;
    }
    line.append(start, std::min(length, Kept - line.size()));
    consumed += length;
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
  lastLineHidden_ = hidden;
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

}  // namespace zelvor
