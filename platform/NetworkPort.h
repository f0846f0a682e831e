#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SerialPort.h"

namespace zelvor::platform {

// A board's serial port served over the network: rfc2217:// speaks the
// Telnet COM-port option (line settings, DTR and purge reach the far port),
// socket:// is a raw TCP stream to it (data only).
enum class NetworkScheme { Rfc2217, Raw };

inline constexpr std::string_view Rfc2217Prefix = "rfc2217://";
inline constexpr std::string_view RawSocketPrefix = "socket://";

struct NetworkAddress {
  NetworkScheme scheme = NetworkScheme::Rfc2217;
  // A name, an IPv4 address, or an IPv6 address without its brackets.
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const NetworkAddress&) const = default;
};

// The name starts with one of the network schemes; whether the rest is an
// address is ParseNetworkAddress's to say.
bool IsNetworkPortName(std::string_view name);

struct AddressParse {
  std::optional<NetworkAddress> address;
  // Why the name is no address, in a sentence.
  std::string error;
};
// SCHEME://HOST:PORT, with an IPv6 host in brackets ([::1]:2217).
AddressParse ParseNetworkAddress(std::string_view name);

// How long a connection may take to open, and a server to answer the
// COM-port option and each setting: long enough for a distant network, short
// enough that a host that swallows packets fails the write within seconds.
inline constexpr std::chrono::milliseconds NetworkConnectLimit{5000};
inline constexpr std::chrono::milliseconds NetworkNegotiationLimit{3000};

// One open TCP connection, Nagle's algorithm off: a frame waits for its
// answer, and a byte held back for a delayed acknowledgement costs a round
// trip each time.
class TcpConnection {
 public:
  virtual ~TcpConnection() = default;
  enum class Received { Data, Nothing, Closed, Failed };
  // Sends every byte, waiting at most limit for room in all.
  virtual bool Send(const std::uint8_t* data, std::size_t size,
                    std::chrono::milliseconds limit) = 0;
  // Waits at most limit for bytes; with Data, count says how many came.
  virtual Received Receive(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                           std::chrono::milliseconds limit) = 0;
  // The system's words for the last Send or Receive that failed.
  virtual std::string FailureReason() const = 0;
};

struct TcpConnectResult {
  std::unique_ptr<TcpConnection> connection;
  std::string reason;
  PortFailure kind = PortFailure::None;
};
using TcpConnector = std::function<TcpConnectResult(const std::string& host, std::uint16_t port,
                                                    std::chrono::milliseconds limit)>;
// The system's TCP: resolves host, tries each of its addresses in turn.
TcpConnectResult ConnectTcp(const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds limit);

// A SerialPort over the network; Open takes a name ParseNetworkAddress takes.
std::unique_ptr<SerialPort> CreateNetworkSerialPort(TcpConnector connect = ConnectTcp);

}  // namespace zelvor::platform
