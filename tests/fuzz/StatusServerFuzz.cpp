// The status server under any sequence of client messages (code, index,
// window), publications, retries and holds on the mutex, on an in-memory block with guard bytes
// behind it: no write may reach them, and the ring index stays in the ring.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "status/cMMServer.h"
#include "tests/status/FakeStatusSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelvor::testing::FakeSharedObjects system;
  zelvor::testing::FakeApplicationWindow application;
  zelvor::TMMServer server(application, system, zelvor::StatusBlockName, zelvor::StatusBlockSize);
  const std::uint32_t client = system.messageIds.at(zelvor::ClientMessageName);
  const std::uint32_t serverMessage = system.messageIds.at(zelvor::ServerMessageName);
  // Each step: a kind byte, a code byte, then four bytes of argument.
  constexpr std::size_t Step = 6;
  for (std::size_t at = 0; at + Step <= size; at += Step) {
    std::int32_t argument = 0;
    std::memcpy(&argument, data + at + 2, sizeof argument);
    switch (data[at] % 6) {
      case 0:
        server.WritePacket(std::u16string(static_cast<std::size_t>(data[at + 1]) * 3, u'x'));
        break;
      case 1:
        // Mostly the client codes, sometimes any code at all.
        application.Deliver(client, 250 + data[at + 1] % 3, argument);
        break;
      case 2:
        application.Deliver(client, data[at + 1], argument);
        break;
      case 3:
        application.Deliver(serverMessage, data[at + 1], argument);
        break;
      case 4:
        // The window's timer: a request the mutex kept out is tried again.
        application.RunLater();
        break;
      default:
        // How the next wait for the mutex ends: another program may hold it.
        system.waits.push_back(static_cast<zelvor::platform::MutexWait>(data[at + 1] % 4));
        break;
    }
    if (server.BufferIndex() < 0 ||
        server.BufferIndex() >= static_cast<std::int32_t>(zelvor::PacketRingSize)) {
      __builtin_trap();
    }
    if (server.Clients().size() > size) __builtin_trap();
  }
  const auto& block = system.Bytes(zelvor::StatusBlockName);
  for (std::size_t i = zelvor::StatusBlockSize; i < block.size(); ++i) {
    if (block[i] != zelvor::testing::FakeSharedObjects::GuardByte) __builtin_trap();
  }
  return 0;
}
