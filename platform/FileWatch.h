#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace zelvor::platform {

// Tells whether one file may have changed: written in place, replaced by a
// rename, made anew after it was deleted, or given new attributes (touched).
// Its folder is watched, not the file itself: a build that replaces the file
// leaves a watch on the file following the old one, which is gone.
class FileWatch {
 public:
  virtual ~FileWatch() = default;

  // Whether a change of the file was seen since the last call. Never blocks:
  // the caller looks between its own waits. Changes of other files in the
  // folder do not count; a system that lost track (its queue of changes ran
  // over) answers true, since a write too many is harmless.
  virtual bool TakeChanges() = 0;
};

// Nothing, with the reason in error, when the file's folder cannot be watched
// (it does not exist, or is no folder). The file itself need not exist yet.
std::unique_ptr<FileWatch> WatchFile(const std::filesystem::path& file, std::string& error);

}  // namespace zelvor::platform
