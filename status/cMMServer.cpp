#include "status/cMMServer.h"

#include <algorithm>

namespace zelvor {

TMMServer::TMMServer(ApplicationWindow& application, platform::SharedObjects& system,
                     std::string pName, std::uint32_t pSize)
    : TMMObject(system, std::move(pName)), application_(application) {
  OpenMapping(pSize);
  ResetBuffer();
  hook_ = [this](platform::WindowMessage& message) { return ClientMessageHook(message); };
  // Hooked before the announcement, so that a client answering it at once is served.
  application_.HookMainWindow(&hook_);
  system_.Post(platform::BroadcastWindow, FWMServer, MM_SERVER_STARTED,
               static_cast<std::intptr_t>(application_.Handle()));
}

TMMServer::~TMMServer() {
  application_.UnhookMainWindow(&hook_);
  system_.Post(platform::BroadcastWindow, FWMServer, MM_SERVER_STOPPED, 0);
}

void TMMServer::ResetBuffer() {
  FBuffer.assign(PacketRingSize, std::u16string());
  FBufferIndex = 0;
}

std::u16string TMMServer::ReadPacket(std::int32_t pIndex) const {
  if (pIndex < 0 || static_cast<std::size_t>(pIndex) >= FBuffer.size()) return {};
  return FBuffer[static_cast<std::size_t>(pIndex)];
}

void TMMServer::WritePacket(const std::u16string& pValue) {
  FBuffer[static_cast<std::size_t>(FBufferIndex)] = pValue;
  // A copy: a post never re-enters the server, but the list must not change
  // under the loop whatever a platform does.
  for (const platform::WindowId client : std::vector(FClients)) {
    system_.Post(client, FWMServer, MM_PACKET_READY, static_cast<std::intptr_t>(FBufferIndex));
  }
  if (++FBufferIndex == static_cast<std::int32_t>(FBuffer.size())) FBufferIndex = 0;
}

bool TMMServer::ClientMessageHook(platform::WindowMessage& Message) {
  if (Message.message != FWMClient || FWMClient == 0) return false;
  const auto window = static_cast<platform::WindowId>(Message.lParam);
  switch (Message.wParam) {
    case MM_REGISTER_CLIENT:
      FClients.push_back(window);
      system_.Post(window, FWMServer, MM_CLIENT_ACCEPTED,
                   static_cast<std::intptr_t>(application_.Handle()));
      return true;
    case MM_UNREGISTER_CLIENT:
      if (const auto it = std::find(FClients.begin(), FClients.end(), window);
          it != FClients.end()) {
        FClients.erase(it);
      }
      return true;
    case MM_REQUEST_PACKET:
      Reset();
      // An abandoned mutex is ours all the same: its owner ended without
      // releasing it, so nobody else can be reading the block. After a
      // time-out another process holds it, and the block is left alone.
      if (Lock() || LastWait() == platform::MutexWait::Abandoned) {
        // The index travels in lParam as a signed 32-bit number.
        WriteString(ReadPacket(static_cast<std::int32_t>(Message.lParam)));
      }
      Unlock();
      return true;
    default:
      return false;
  }
}

}  // namespace zelvor
