#include "status/cMMServer.h"

#include <algorithm>

namespace zelvor {

namespace {
// A request kept out by another program's hold on the mutex is tried again
// this often, for at most this many times (two seconds): each try only
// looks, so a program that keeps the mutex costs the loader nothing.
constexpr std::chrono::milliseconds RequestRetryInterval{20};
constexpr int RequestRetries = 100;
}  // namespace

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
  application_.CallLater(std::chrono::milliseconds{0}, {});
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

bool TMMServer::ServeRequest(std::int32_t index) {
  Reset();
  // An abandoned mutex is ours all the same: its owner ended without
  // releasing it, so nobody else can be reading the block. Held by another
  // process, it keeps the block untouched.
  const bool had = TryLock() || LastWait() == platform::MutexWait::Abandoned;
  if (had) WriteString(ReadPacket(index));
  Unlock();
  return had;
}

void TMMServer::RetryPendingRequest() {
  if (!pendingRequest_) return;
  if (ServeRequest(*pendingRequest_) || LastWait() != platform::MutexWait::TimedOut ||
      --retriesLeft_ <= 0) {
    pendingRequest_.reset();
    return;
  }
  application_.CallLater(RequestRetryInterval, [this] { RetryPendingRequest(); });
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
    case MM_REQUEST_PACKET: {
      // The index travels in lParam as a signed 32-bit number.
      const auto index = static_cast<std::int32_t>(Message.lParam);
      pendingRequest_.reset();
      if (ServeRequest(index)) {
        Message.result = RequestWritten;
      } else if (LastWait() == platform::MutexWait::TimedOut) {
        // Waiting here would hold up the write in progress, whose frames
        // this thread pumps; the entry goes into the block once it is free.
        pendingRequest_ = index;
        retriesLeft_ = RequestRetries;
        application_.CallLater(RequestRetryInterval, [this] { RetryPendingRequest(); });
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zelvor
