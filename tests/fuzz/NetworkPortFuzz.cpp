// Whatever a server sends, in whatever pieces: the network port takes the
// commands out of the data without reading past a buffer, and every call
// ends, since the stream's end closes the connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/NetworkPort.h"

namespace {

using namespace zelvor::platform;

class ScriptedConnection final : public TcpConnection {
 public:
  ScriptedConnection(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Send(const std::uint8_t*, std::size_t, std::chrono::milliseconds) override { return true; }
  Received Receive(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                   std::chrono::milliseconds) override {
    count = 0;
    if (at_ >= size_) return Received::Closed;
    // Each piece is as long as its first byte says, so the fuzzer cuts the
    // stream where it likes.
    const std::size_t piece =
        std::min<std::size_t>({std::size_t{data_[at_++]} + 1, size, size_ - at_});
    std::copy_n(data_ + at_, piece, buffer);
    at_ += piece;
    count = piece;
    return piece > 0 ? Received::Data : Received::Nothing;
  }
  std::string FailureReason() const override { return "scripted"; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ParseNetworkAddress(std::string(reinterpret_cast<const char*>(data), size));
  const bool raw = (data[0] & 1) != 0;
  auto port = CreateNetworkSerialPort(
      [data, size](const std::string&, std::uint16_t, std::chrono::milliseconds) {
        return TcpConnectResult{
            std::make_unique<ScriptedConnection>(data + 1, size - 1), {}, PortFailure::None};
      });
  if (!port->Open(raw ? "socket://board:4001" : "rfc2217://board:2217")) return 0;
  port->WriteLineSettings({115200, 8, Parity::None, StopBits::One});
  port->SetDtr(false);
  port->Purge(PurgeMode::Clear);
  for (int i = 0; i < 4096 && port->ReadByte(); ++i) port->WriteByte(0xFF);
  port->BytesWaiting();
  port->Close();
  return 0;
}
