#include "status/cMMObject.h"

#include <algorithm>

namespace zelvor {

TMMObject::TMMObject(platform::SharedObjects& system, std::string pName)
    : system_(system), FName(std::move(pName)) {
  FWMServer = system_.RegisterMessage(ServerMessageName);
  FWMClient = system_.RegisterMessage(ClientMessageName);
}

TMMObject::~TMMObject() { CloseMapping(); }

void TMMObject::OpenMapping(std::uint32_t pSize) {
  if (FHandle) return;
  FSize = pSize;
  FHandle = system_.CreateBlock(FName, FSize);
  if (!FHandle) {
    FMapData = nullptr;
    FSize = 0;
    return;
  }
  FMapData = FHandle->Data();
  FMutexHandle = system_.OpenNamedMutex(FName + MutexNameSuffix);
}

void TMMObject::CloseMapping() {
  if (FHandle) {
    FHandle.reset();
    FMapData = nullptr;
    FSize = 0;
    FFilePointer = 0;
  }
  FMutexHandle.reset();
}

bool TMMObject::Lock() {
  lastWait_ = FMutexHandle ? FMutexHandle->Wait(LockTimeout) : platform::MutexWait::Failed;
  return lastWait_ == platform::MutexWait::Acquired;
}

bool TMMObject::TryLock() {
  lastWait_ =
      FMutexHandle ? FMutexHandle->Wait(std::chrono::milliseconds{0}) : platform::MutexWait::Failed;
  return lastWait_ == platform::MutexWait::Acquired;
}

bool TMMObject::Unlock() { return FMutexHandle && FMutexHandle->Release(); }

void TMMObject::WriteString(std::u16string_view pText) {
  if (FMapData == nullptr || FFilePointer >= FSize) return;
  const std::uint32_t room = FSize - FFilePointer;
  if (room < 2) return;
  // One unit is kept back for the terminator: with 512 bytes free, 512 / 2 - 1 = 255 units fit,
  // and with 2 bytes free only the zero is written.
  const std::size_t units = std::min<std::size_t>(pText.size(), room / 2 - 1);
  std::uint8_t* out = FMapData + FFilePointer;
  // Little-endian whatever the host, since other programs read it as UTF-16LE.
  for (std::size_t i = 0; i < units; ++i) {
    *out++ = static_cast<std::uint8_t>(pText[i] & 0xFF);
    *out++ = static_cast<std::uint8_t>(pText[i] >> 8);
  }
  *out++ = 0;
  *out++ = 0;
  // Counts the terminator too, so "abc" moves the position by 2 * (3 + 1) = 8 and a further text
  // without Reset lands behind it.
  FFilePointer += static_cast<std::uint32_t>(2 * (units + 1));
}

}  // namespace zelvor
