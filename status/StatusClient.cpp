#include "status/StatusClient.h"

#include <algorithm>
#include <thread>

#include "status/cMMServer.h"

namespace zelvor {

namespace {
// A server that does not take a request within this long is taken as hung.
constexpr std::chrono::milliseconds RequestTimeout{2000};
// A server that could not write the entry, because another program held the
// mutex, is asked again this many times, this far apart: about as long as
// the server itself keeps trying.
constexpr int RequestAttempts = 40;
constexpr std::chrono::milliseconds RequestPause{50};
}  // namespace

StatusClient::StatusClient(platform::SharedObjects& system,
                           std::function<void(const StatusEvent&)> onEvent)
    : system_(system),
      onEvent_(std::move(onEvent)),
      serverMessage_(system_.RegisterMessage(ServerMessageName)),
      clientMessage_(system_.RegisterMessage(ClientMessageName)) {}

StatusClient::~StatusClient() { Stop(); }

void StatusClient::Start(platform::WindowId self) {
  self_ = self;
  system_.Post(platform::BroadcastWindow, clientMessage_, MM_REGISTER_CLIENT,
               static_cast<std::intptr_t>(self_));
}

void StatusClient::Stop() {
  for (const platform::WindowId server : servers_) {
    system_.Post(server, clientMessage_, MM_UNREGISTER_CLIENT, static_cast<std::intptr_t>(self_));
  }
  servers_.clear();
}

bool StatusClient::OnMessage(platform::WindowMessage& message) {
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
      const auto fetch = Request(index, text);
      onEvent_(
          {StatusEvent::Kind::Packet, servers_.empty() ? 0 : servers_.back(), index, text, fetch});
      return true;
    }
    default:
      return false;
  }
}

bool StatusClient::Fetch(std::int32_t index) {
  if (servers_.empty()) return false;
  std::u16string text;
  const auto fetch = Request(index, text);
  if (fetch == StatusEvent::Fetch::NoAnswer) return false;
  onEvent_({StatusEvent::Kind::Entry, servers_.back(), index, text, fetch});
  return true;
}

StatusEvent::Fetch StatusClient::Request(std::int32_t index, std::u16string& text) {
  text.clear();
  if (servers_.empty()) return StatusEvent::Fetch::NoAnswer;
  for (int attempt = 0; attempt < RequestAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(RequestPause);
    // Sent, not posted: when the send returns, the server has written the
    // block or said that it could not. The mutex is taken only afterwards,
    // or the server could never have it.
    const auto answer = system_.Send(servers_.back(), clientMessage_, MM_REQUEST_PACKET,
                                     static_cast<std::intptr_t>(index), RequestTimeout);
    if (!answer) return StatusEvent::Fetch::NoAnswer;
    // Whatever the block holds after any other answer was put there by
    // someone else, a program that held the mutex perhaps: never the entry.
    if (*answer != RequestWritten) continue;
    auto read = ReadBlock();
    if (!read) return StatusEvent::Fetch::BlockHeld;
    text = std::move(*read);
    return StatusEvent::Fetch::Fetched;
  }
  return StatusEvent::Fetch::BlockHeld;
}

std::optional<std::u16string> StatusClient::ReadBlock() {
  if (!block_) block_ = system_.CreateBlock(StatusBlockName, StatusBlockSize);
  if (!mutex_) mutex_ = system_.OpenNamedMutex(std::string(StatusBlockName) + MutexNameSuffix);
  if (!block_ || !mutex_) return std::nullopt;
  const auto wait = mutex_->Wait(LockTimeout);
  if (wait != platform::MutexWait::Acquired && wait != platform::MutexWait::Abandoned) {
    return std::nullopt;
  }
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
