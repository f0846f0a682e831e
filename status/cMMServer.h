#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/SharedObjects.h"
#include "status/cMMObject.h"

namespace zelvor {

// Codes in wParam of the server message.
inline constexpr std::uintptr_t MM_SERVER_STARTED = 10;
inline constexpr std::uintptr_t MM_SERVER_STOPPED = 11;
inline constexpr std::uintptr_t MM_CLIENT_ACCEPTED = 12;
inline constexpr std::uintptr_t MM_PACKET_READY = 13;
// Codes in wParam of the client message.
inline constexpr std::uintptr_t MM_REGISTER_CLIENT = 250;
inline constexpr std::uintptr_t MM_UNREGISTER_CLIENT = 251;
inline constexpr std::uintptr_t MM_REQUEST_PACKET = 252;
// The server's answer to a sent MM_REQUEST_PACKET: the entry is in the block
// now. Any other answer (0) means it could not be written yet, because
// another program held the mutex; the server writes it once it can, and a
// client that needs it asks again.
inline constexpr std::intptr_t RequestWritten = 1;

inline constexpr char StatusBlockName[] = "SN_TXBOOT_08092009";
inline constexpr std::uint32_t StatusBlockSize = 512;
inline constexpr std::size_t PacketRingSize = 512;

// The application's own top-level window, on which clients address the server.
class ApplicationWindow {
 public:
  using MessageHook = std::function<bool(platform::WindowMessage&)>;

  virtual ~ApplicationWindow() = default;
  virtual platform::WindowId Handle() const = 0;
  // The hook is called before any other handling of each message of the
  // window, with the result already 0; true ends the message's handling.
  virtual void HookMainWindow(const MessageHook* hook) = 0;
  virtual void UnhookMainWindow(const MessageHook* hook) = 0;
  // Runs call once, on this thread and from the window's own messages, after
  // about delay; a later call replaces one not run yet, and an empty call
  // cancels it.
  virtual void CallLater(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

// Lets other programs follow the loader: they register a window, are told of
// each packet the loader publishes, and fetch its text through the block.
class TMMServer final : public TMMObject {
 public:
  TMMServer(ApplicationWindow& application, platform::SharedObjects& system, std::string pName,
            std::uint32_t pSize);
  ~TMMServer() override;

  void WritePacket(const std::u16string& pValue);

  std::u16string ReadPacket(std::int32_t pIndex) const;
  bool ClientMessageHook(platform::WindowMessage& Message);

  const std::vector<platform::WindowId>& Clients() const { return FClients; }
  std::int32_t BufferIndex() const { return FBufferIndex; }

 private:
  void ResetBuffer();
  // Writes the entry when the mutex is free at once; true when written.
  bool ServeRequest(std::int32_t index);
  void RetryPendingRequest();

  // A request the mutex kept out, written once the mutex is free. Only the
  // latest counts: the block holds one text, and each request overwrites it.
  std::optional<std::int32_t> pendingRequest_;
  int retriesLeft_ = 0;

  ApplicationWindow& application_;
  std::vector<platform::WindowId> FClients;
  std::vector<std::u16string> FBuffer;
  std::int32_t FBufferIndex = 0;
  ApplicationWindow::MessageHook hook_;
};

}  // namespace zelvor
