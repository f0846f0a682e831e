#include "platform/FileWatch.h"

#include "platform/win32/Win32.h"

#include <cstddef>

#include "platform/win32/ErrorText.h"
#include "platform/win32/UniqueHandle.h"

namespace zelvor::platform {

namespace {

using win32::UniqueHandle;

// A write in place changes the last write time and often the size; a
// replacement by rename and a file made anew change the folder's names. A
// touch, which users make to have a file written again, changes the last
// write time on Windows but only the attributes under Wine.
constexpr DWORD ChangeFilter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME |
                               FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

// Room for many notifications between two looks; when they do not fit, the
// system says only that something changed.
constexpr DWORD NotifyBufferSize = 16384;

class DirectoryChangesWatch final : public FileWatch {
 public:
  DirectoryChangesWatch(UniqueHandle folder, UniqueHandle event, std::wstring name)
      : folder_(std::move(folder)), event_(std::move(event)), name_(std::move(name)) {}

  ~DirectoryChangesWatch() override {
    if (!pending_) return;
    // The system writes into buffer_ until the read is over.
    ::CancelIoEx(folder_.get(), &overlapped_);
    DWORD ignored = 0;
    ::GetOverlappedResult(folder_.get(), &overlapped_, &ignored, TRUE);
  }
  DirectoryChangesWatch(const DirectoryChangesWatch&) = delete;
  DirectoryChangesWatch& operator=(const DirectoryChangesWatch&) = delete;

  // Starts the next read of the folder's changes; the system keeps those
  // that come between two reads for the next.
  bool Arm() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    ::ResetEvent(event_.get());
    pending_ = ::ReadDirectoryChangesW(folder_.get(), buffer_, NotifyBufferSize, FALSE,
                                       ChangeFilter, nullptr, &overlapped_, nullptr) != 0;
    return pending_;
  }

  bool TakeChanges() override {
    bool changed = false;
    while (pending_) {
      DWORD bytes = 0;
      if (!::GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE)) {
        if (::GetLastError() == ERROR_IO_INCOMPLETE) break;
        // ERROR_NOTIFY_ENUM_DIR and its kind: the changes were lost.
        changed = true;
        pending_ = false;
        Arm();
        break;
      }
      // No bytes: more changes than the buffer holds.
      changed = changed || bytes == 0 || Names(bytes);
      Arm();
    }
    return changed;
  }

 private:
  // Whether the notifications in the first `bytes` of the buffer name the file.
  bool Names(DWORD bytes) const {
    constexpr std::size_t Header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    bool named = false;
    std::size_t at = 0;
    while (bytes - at >= Header) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
      if (info->FileNameLength > bytes - at - Header) break;
      const int length = static_cast<int>(info->FileNameLength / sizeof(WCHAR));
      // A name that goes, by deletion or rename, leaves nothing to write.
      const bool arrives =
          info->Action != FILE_ACTION_REMOVED && info->Action != FILE_ACTION_RENAMED_OLD_NAME;
      if (arrives && ::CompareStringOrdinal(info->FileName, length, name_.c_str(),
                                            static_cast<int>(name_.size()), TRUE) == CSTR_EQUAL) {
        named = true;
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
    return named;
  }

  UniqueHandle folder_;
  UniqueHandle event_;
  std::wstring name_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  alignas(DWORD) BYTE buffer_[NotifyBufferSize];
};

}  // namespace

std::unique_ptr<FileWatch> WatchFile(const std::filesystem::path& file, std::string& error) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = L".";
  // Other programs must stay free to write, rename and delete in the folder.
  UniqueHandle handle(::CreateFileW(
      folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (!handle) {
    error = win32::ErrorText(::GetLastError());
    return nullptr;
  }
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    error = win32::ErrorText(::GetLastError());
    return nullptr;
  }
  auto watch = std::make_unique<DirectoryChangesWatch>(std::move(handle), std::move(event),
                                                       file.filename().wstring());
  // A file opened as a folder fails only here.
  if (!watch->Arm()) {
    error = win32::ErrorText(::GetLastError());
    return nullptr;
  }
  return watch;
}

}  // namespace zelvor::platform
