#include "platform/FileWatch.h"

#include <sys/inotify.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

// IN_CLOSE_WRITE ends a write in place, IN_MOVED_TO a replacement by rename,
// IN_CREATE a file made anew, IN_ATTRIB a touch. IN_MODIFY comes with every
// write() as well: a writer that keeps the file open still counts.
constexpr std::uint32_t ChangeEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ATTRIB;

// Holds several events with the longest name a folder entry can have.
constexpr std::size_t EventBufferSize = 4 * (sizeof(inotify_event) + NAME_MAX + 1);

class InotifyFileWatch final : public FileWatch {
 public:
  InotifyFileWatch(UniqueFd inotify, std::string name)
      : inotify_(std::move(inotify)), name_(std::move(name)) {}

  bool TakeChanges() override {
    bool changed = false;
    alignas(inotify_event) char buffer[EventBufferSize];
    for (;;) {
      const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // EAGAIN: every event is taken.
      if (got <= 0) return changed;
      const auto size = static_cast<std::size_t>(got);
      std::size_t at = 0;
      while (size - at >= sizeof(inotify_event)) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > size - at - sizeof(inotify_event)) break;
        if ((event->mask & IN_Q_OVERFLOW) != 0) changed = true;
        // The name is padded with NULs up to len.
        if (event->len > 0 &&
            std::string_view(event->name, ::strnlen(event->name, event->len)) == name_) {
          changed = true;
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  UniqueFd inotify_;
  std::string name_;
};

}  // namespace

std::unique_ptr<FileWatch> WatchFile(const std::filesystem::path& file, std::string& error) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (::inotify_add_watch(inotify.get(), folder.c_str(), ChangeEvents | IN_ONLYDIR) < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<InotifyFileWatch>(std::move(inotify), file.filename().string());
}

}  // namespace zelvor::platform
