#include "status/StatusClient.h"

#include <algorithm>

#include "status/cMMServer.h"

namespace zelvor {

namespace {
// A server that does not take a request within this long is taken as hung.
constexpr std::chrono::milliseconds RequestTimeout{2000};
}  // namespace

TStatusClient::TStatusClient(platform::SharedObjects& system,
                             std::function<void(const StatusEvent&)> onEvent)
    : system_(system),
      onEvent_(std::move(onEvent)),
      serverMessage_(system_.RegisterMessage(ServerMessageName)),
      clientMessage_(system_.RegisterMessage(ClientMessageName)) {}

TStatusClient::~TStatusClient() { Stop(); }

void TStatusClient::Start(platform::WindowId self) {
  self_ = self;
  system_.Post(platform::BroadcastWindow, clientMessage_, MM_REGISTER_CLIENT,
               static_cast<std::intptr_t>(self_));
}

void TStatusClient::Stop() {
  for (const platform::WindowId server : servers_) {
    system_.Post(server, clientMessage_, MM_UNREGISTER_CLIENT, static_cast<std::intptr_t>(self_));
  }
  servers_.clear();
}

bool TStatusClient::OnMessage(platform::WindowMessage& message) {
  if (message.message != serverMessage_ || serverMessage_ == 0) return false;
  const auto window = static_cast<platform::WindowId>(message.lParam);
  switch (message.wParam) {
    case MM_SERVER_STARTED:
      onEvent_({StatusEvent::Kind::ServerStarted, window, 0, {}});
      // Our own broadcast registration went out before this server existed.
      if (std::find(servers_.begin(), servers_.end(), window) == servers_.end()) {
        system_.Post(window, clientMessage_, MM_REGISTER_CLIENT, static_cast<std::intptr_t>(self_));
      }
      return true;
    case MM_CLIENT_ACCEPTED:
      // The broadcast and a direct registration can both reach a server that
      // started just then; the server keeps every registration and would tell
      // of each packet twice, so the second one is taken back.
      if (std::find(servers_.begin(), servers_.end(), window) != servers_.end()) {
        system_.Post(window, clientMessage_, MM_UNREGISTER_CLIENT,
                     static_cast<std::intptr_t>(self_));
        return true;
      }
      servers_.push_back(window);
      onEvent_({StatusEvent::Kind::Accepted, window, 0, {}});
      return true;
    case MM_SERVER_STOPPED:
      // The message does not say which server ended; each one left answers
      // the next registration again.
      servers_.clear();
      onEvent_({StatusEvent::Kind::ServerStopped, 0, 0, {}});
      return true;
    case MM_PACKET_READY: {
      const auto index = static_cast<std::int32_t>(message.lParam);
      std::u16string text;
      Request(index, text);
      onEvent_({StatusEvent::Kind::Packet, servers_.empty() ? 0 : servers_.back(), index, text});
      return true;
    }
    default:
      return false;
  }
}

bool TStatusClient::Fetch(std::int32_t index) {
  std::u16string text;
  if (!Request(index, text)) return false;
  onEvent_({StatusEvent::Kind::Entry, servers_.back(), index, text});
  return true;
}

bool TStatusClient::Request(std::int32_t index, std::u16string& text) {
  if (servers_.empty()) return false;
  // Sent, not posted: when the send returns, the server has written the
  // block. The mutex is taken only afterwards, or the server would wait for
  // it in vain.
  if (!system_.Send(servers_.back(), clientMessage_, MM_REQUEST_PACKET,
                    static_cast<std::intptr_t>(index), RequestTimeout)) {
    return false;
  }
  text = ReadBlock();
  return true;
}

std::u16string TStatusClient::ReadBlock() {
  if (!block_) block_ = system_.CreateBlock(StatusBlockName, StatusBlockSize);
  if (!mutex_) mutex_ = system_.OpenNamedMutex(std::string(StatusBlockName) + MutexNameSuffix);
  if (!block_ || !mutex_) return {};
  const auto wait = mutex_->Wait(LockTimeout);
  if (wait != platform::MutexWait::Acquired && wait != platform::MutexWait::Abandoned) return {};
  std::u16string text;
  const std::uint8_t* data = block_->Data();
  for (std::uint32_t at = 0; at + 1 < StatusBlockSize; at += 2) {
    const auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  mutex_->Release();
  return text;
}

}  // namespace zelvor
