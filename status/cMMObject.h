#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SharedObjects.h"

namespace zelvor {

inline constexpr char ServerMessageName[] = "WM_TELMORAX_SERVER";
inline constexpr char ClientMessageName[] = "WM_TELMORAX_CLIENT";
inline constexpr char MutexNameSuffix[] = "Mutex";
inline constexpr std::chrono::milliseconds LockTimeout{500};

// A named block of shared memory with its companion mutex, and the ids of the
// status channel's two registered messages. Texts go into the block as UTF-16
// code units with a 16-bit zero behind them, at a movable position.
class TMMObject {
 public:
  TMMObject(platform::SharedObjects& system, std::string pName);
  virtual ~TMMObject();
  TMMObject(const TMMObject&) = delete;
  TMMObject& operator=(const TMMObject&) = delete;

  const std::string& Name() const { return FName; }
  std::uint32_t Size() const { return FSize; }
  std::uint32_t FilePointer() const { return FFilePointer; }

  // True only when the mutex was had cleanly. After an abandoned wait the
  // mutex is ours all the same, though this says false; LastWait tells.
  bool Lock();
  // As Lock, without waiting: for the user-interface thread, which another
  // program holding the mutex must never hold up.
  bool TryLock();
  bool Unlock();
  platform::MutexWait LastWait() const { return lastWait_; }
  void Reset() { FFilePointer = 0; }
  // Cut so that the text and its terminator end inside the block.
  void WriteString(std::u16string_view pText);

 protected:
  // Once, from the derived constructor: creates or opens the block and the mutex.
  void OpenMapping(std::uint32_t pSize);

  platform::SharedObjects& system_;
  std::uint32_t FWMServer = 0;
  std::uint32_t FWMClient = 0;
  std::string FName;
  std::unique_ptr<platform::SharedBlock> FHandle;
  std::uint8_t* FMapData = nullptr;

 private:
  void CloseMapping();

  std::uint32_t FFilePointer = 0;
  std::uint32_t FSize = 0;
  std::unique_ptr<platform::NamedMutex> FMutexHandle;
  platform::MutexWait lastWait_ = platform::MutexWait::Failed;
};

}  // namespace zelvor
