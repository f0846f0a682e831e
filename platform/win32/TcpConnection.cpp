// Winsock before <windows.h>, which would otherwise bring in the old
// <winsock.h> and clash with it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/NetworkPort.h"
#include "platform/win32/ErrorText.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owns a socket and closes it once.
class UniqueSocket {
 public:
  explicit UniqueSocket(SOCKET s) : socket_(s) {}
  UniqueSocket(UniqueSocket&& other) noexcept : socket_(other.socket_) {
    other.socket_ = INVALID_SOCKET;
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  UniqueSocket& operator=(UniqueSocket&&) = delete;
  ~UniqueSocket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET get() const { return socket_; }
  explicit operator bool() const { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_;
};

// Winsock wants WSAStartup once per process before any call; it stays up
// until the process ends, since sockets may be opened at any time.
bool WinsockReady(std::string& reason) {
  static std::once_flag once;
  static int startup = 0;
  std::call_once(once, [] {
    WSADATA data{};
    startup = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (startup != 0) reason = "Winsock did not start: " + win32::ErrorText(startup);
  return startup == 0;
}

std::string SocketErrorText(int error) { return win32::ErrorText(static_cast<DWORD>(error)); }

PortFailure KindOf(int error) {
  switch (error) {
    case WSAECONNREFUSED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return PortFailure::NotFound;
    case WSAEACCES:
      return PortFailure::AccessDenied;
    default:
      return PortFailure::Other;
  }
}

// select() on one socket: 1 ready, 0 the deadline passed, -1 failed.
int WaitReady(SOCKET s, bool forWriting, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
  const long micros = left.count() > 0 ? static_cast<long>(left.count()) : 0;
  timeval wait{micros / 1000000, micros % 1000000};
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  // A connect that fails is told in the exception set, not the write set.
  const int count =
      ::select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &wait);
  return count > 0 ? 1 : count;
}

class WinsockConnection final : public TcpConnection {
 public:
  explicit WinsockConnection(UniqueSocket s) : socket_(std::move(s)) {}

  bool Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds limit) override {
    const auto deadline = Clock::now() + limit;
    while (size > 0) {
      const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 16));
      const int sent = ::send(socket_.get(), reinterpret_cast<const char*>(data), chunk, 0);
      if (sent > 0) {
        data += sent;
        size -= static_cast<std::size_t>(sent);
        continue;
      }
      const int error = ::WSAGetLastError();
      if (sent == SOCKET_ERROR && error != WSAEWOULDBLOCK) return Failed(error);
      if (WaitReady(socket_.get(), true, deadline) <= 0) {
        reason_ = "the server took no data for " + std::to_string(limit.count()) + " ms";
        return false;
      }
    }
    return true;
  }

  Received Receive(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                   std::chrono::milliseconds limit) override {
    count = 0;
    const int ready = WaitReady(socket_.get(), false, Clock::now() + limit);
    if (ready < 0) {
      Failed(::WSAGetLastError());
      return Received::Failed;
    }
    if (ready == 0) return Received::Nothing;
    const int got = ::recv(socket_.get(), reinterpret_cast<char*>(buffer),
                           static_cast<int>(std::min<std::size_t>(size, 1 << 16)), 0);
    if (got > 0) {
      count = static_cast<std::size_t>(got);
      return Received::Data;
    }
    if (got == 0) return Received::Closed;
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return Received::Nothing;
    Failed(error);
    return Received::Failed;
  }

  std::string FailureReason() const override { return reason_; }

 private:
  bool Failed(int error) {
    reason_ = SocketErrorText(error);
    return false;
  }

  UniqueSocket socket_;
  std::string reason_;
};

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

TcpConnectResult ConnectTcp(const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds limit) {
  std::string reason;
  if (!WinsockReady(reason)) return {nullptr, reason, PortFailure::Other};
  const auto deadline = Clock::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (lookup != 0) {
    return {nullptr, "cannot find host " + host + ": " + SocketErrorText(lookup),
            PortFailure::NotFound};
  }
  const std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
  TcpConnectResult result{nullptr, "no address for host " + host, PortFailure::NotFound};
  const std::string where = host + " port " + service;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    UniqueSocket s(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (!s) {
      const int error = ::WSAGetLastError();
      result = {nullptr, SocketErrorText(error), KindOf(error)};
      continue;
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    int error = 0;
    if (::connect(s.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == SOCKET_ERROR) {
      error = ::WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        error = 0;
        const int ready = WaitReady(s.get(), true, deadline);
        if (ready == 0) {
          result = {
              nullptr,
              "no answer from " + where + " within " + std::to_string(limit.count() / 1000) + " s",
              PortFailure::Other};
          break;
        }
        int length = sizeof error;
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
            0) {
          error = ::WSAGetLastError();
        }
        if (ready < 0 && error == 0) error = ::WSAGetLastError();
      }
    }
    if (error != 0) {
      result = {nullptr, SocketErrorText(error) + " (" + where + ")", KindOf(error)};
      continue;
    }
    const BOOL on = TRUE;
    ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return {std::make_unique<WinsockConnection>(std::move(s)), {}, PortFailure::None};
  }
  return result;
}

}  // namespace zelvor::platform
