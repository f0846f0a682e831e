/*
 * Keeps a HEX file's bytes in memory as a chain of fixed-size blocks, fills that store from a
 * path, and serves it again to the line reader. ReadHexFile reads straight into the space Room
 * gives and counts the bytes in with Commit, so they are never copied between the system call and
 * the store. HexTextLineSource holds only an offset into the text, so several passes can run over
 * the same bytes without opening the file again. Small wrappers give the Windows and POSIX file
 * calls one shape.
 */
#include "download/HexText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zelvor {

// Each turn stops at the nearest of three ends: the caller's buffer, the current block or the
// text. Asking for 10 bytes at offset 1048570 of a 2 MiB text takes 6 from block 0, then 4 from
// block 1. An offset at or past the end gives 0.
std::size_t HexText::Copy(std::uint64_t offset, char* into, std::size_t size) const {
  std::size_t copied = 0;
  while (copied < size && offset < size_) {
    const auto block = static_cast<std::size_t>(offset / BlockSize);
    const auto within = static_cast<std::size_t>(offset % BlockSize);
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>({size - copied, BlockSize - within, size_ - offset}));
    std::memcpy(into + copied, blocks_[block].get() + within, count);
    copied += count;
    offset += count;
  }
  return copied;
}

// A block is added only when every block is full, so calling again without a Commit gives the same
// space. The room is never empty, which matters to ReadHexFile: a read of no bytes would look like
// the end of the file. A Commit must not exceed the size returned here.
std::pair<char*, std::size_t> HexText::Room() {
  const auto within = static_cast<std::size_t>(size_ % BlockSize);
  if (within == 0 && size_ / BlockSize == blocks_.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockSize));
  }
  return {blocks_.back().get() + within, BlockSize - within};
}

void HexText::Append(const char* bytes, std::size_t size) {
  while (size > 0) {
    const auto [room, free] = Room();
    const std::size_t count = std::min(size, free);
    std::memcpy(room, bytes, count);
    Commit(count);
    bytes += count;
    size -= count;
  }
}

bool HexTextLineSource::Rewind() {
  Restart();
  offset_ = 0;
  return true;
}

// Gives 0 once the text is used up and never a negative count, as copying from memory has no read
// error to report.
std::ptrdiff_t HexTextLineSource::Fill(char* buffer, std::size_t size) {
  const std::size_t count = text_.Copy(offset_, buffer, size);
  offset_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

// Whole multiples of 1 MiB are named in MiB, others in bytes: 64 << 20 gives "64 MiB", 1000 gives
// "1000 bytes".
std::string SizeLimitText(std::uint64_t limit) {
  if (limit % (std::uint64_t{1} << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

namespace {

#ifdef _WIN32
using FileStatus = struct _stat64;
int OpenForReading(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int StatusOf(int fd, FileStatus& status) { return ::_fstat64(fd, &status); }
long ReadSome(int fd, char* into, std::size_t size) {
  // _read takes an unsigned count and returns an int, so the request is capped at a size that fits
  // both.
  return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int CloseFile(int fd) { return ::_close(fd); }
#else
using FileStatus = struct stat;
int OpenForReading(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int StatusOf(int fd, FileStatus& status) { return ::fstat(fd, &status); }
long ReadSome(int fd, char* into, std::size_t size) {
  return static_cast<long>(::read(fd, into, size));
}
int CloseFile(int fd) { return ::close(fd); }
#endif

std::string TooLarge(std::uint64_t limit) {
  return "the file holds more than " + SizeLimitText(limit) +
         ", more than any HEX file for this board";
}

}  // namespace

HexFileRead ReadHexFile(const std::filesystem::path& path, const std::function<bool()>& interrupted,
                        std::uint64_t limit) {
  HexFileRead result;
  // A signal breaks off the wait for a FIFO's writer or for a pipe's next
  // bytes; whoever sent it may have meant to cancel the write.
  const auto giveUp = [&] {
    // True ends the read, false repeats the call that was broken off. It looks at errno itself, so
    // nothing that may change errno should come between the interrupted call and this.
    if (errno != EINTR) return true;
    if (interrupted && interrupted()) {
      result.outcome = HexFileRead::Outcome::Cancelled;
      return true;
    }
    return false;
  };
  const auto fail = [&](int error) {
    // giveUp may already have set Cancelled; that outcome stays and gets no reason text.
    if (result.outcome != HexFileRead::Outcome::Cancelled) {
      result.outcome = HexFileRead::Outcome::Failed;
      result.reason = std::generic_category().message(error);
    }
    result.text = HexText();
    // result is captured by reference, so a plain return would try to copy it, and the blocks'
    // unique_ptrs cannot be copied.
    return std::move(result);
  };

  int fd = -1;
  for (;;) {
    fd = OpenForReading(path);
    if (fd >= 0) break;
    const int error = errno;
    // Windows refuses to open a folder as "permission denied", which would
    // send the user looking at the file's rights.
    std::error_code ignored;
    if (error != EINTR && std::filesystem::is_directory(path, ignored)) return fail(EISDIR);
    if (giveUp()) return fail(error);
  }
  // Declared only once the file is open, so every return below closes it.
  struct Closer {
    int fd;
    ~Closer() { CloseFile(fd); }
  } closer{fd};

  FileStatus status{};
  // POSIX lets a folder be opened for reading, so it is caught here. If the status cannot be had,
  // reading goes ahead and the limit is still kept by the loop.
  if (StatusOf(fd, status) == 0) {
    if ((status.st_mode & S_IFMT) == S_IFDIR) return fail(EISDIR);
    // A regular file says its size up front: one too large is refused
    // before any of it is read.
    if ((status.st_mode & S_IFMT) == S_IFREG &&
        static_cast<std::uint64_t>(status.st_size) > limit) {
      result.outcome = HexFileRead::Outcome::Failed;
      result.reason = TooLarge(limit);
      return result;
    }
  }
  for (;;) {
    // One byte beyond the limit tells a file of exactly the limit from a larger one.
    const std::uint64_t wanted = limit + 1 - result.text.Size();
    // With a limit of 10 and 8 bytes held, at most 3 are asked for: getting 3 makes 11 and a
    // refusal, while getting 2 leads to one more request, whose answer of 0 means the end.
    const auto [room, free] = result.text.Room();
    const long got =
        ReadSome(fd, room, static_cast<std::size_t>(std::min<std::uint64_t>(free, wanted)));
    if (got < 0) {
      const int error = errno;
      if (giveUp()) return fail(error);
      continue;
    }
    if (got == 0) break;
    result.text.Commit(static_cast<std::size_t>(got));
    if (result.text.Size() > limit) {
      result.outcome = HexFileRead::Outcome::Failed;
      result.reason = TooLarge(limit);
      result.text = HexText();
      return result;
    }
  }
  result.outcome = HexFileRead::Outcome::Read;
  return result;
}

}  // namespace zelvor
