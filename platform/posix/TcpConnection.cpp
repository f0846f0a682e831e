#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/NetworkPort.h"
#include "platform/posix/UniqueFd.h"

namespace zelvor::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket to become ready within the deadline, restarting after
// signals: false when the deadline passed first.
bool WaitReady(int fd, short events, Clock::time_point deadline, short& revents) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0) {
      revents = entry.revents;
      return true;
    }
    if (ready == 0 || errno != EINTR) return false;
  }
}

PortFailure KindOf(int error) {
  switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return PortFailure::NotFound;
    case EACCES:
    case EPERM:
      return PortFailure::AccessDenied;
    default:
      return PortFailure::Other;
  }
}

class PosixTcpConnection final : public TcpConnection {
 public:
  explicit PosixTcpConnection(UniqueFd fd) : fd_(std::move(fd)) {}

  bool Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds limit) override {
    const auto deadline = Clock::now() + limit;
    while (size > 0) {
      // MSG_NOSIGNAL: a server gone away is an error to report, not a SIGPIPE
      // that ends the program.
      const ssize_t sent = ::send(fd_.get(), data, size, MSG_NOSIGNAL);
      if (sent > 0) {
        data += sent;
        size -= static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Failed(errno);
      short revents = 0;
      if (!WaitReady(fd_.get(), POLLOUT, deadline, revents)) {
        reason_ = "the server took no data for " + std::to_string(limit.count()) + " ms";
        return false;
      }
    }
    return true;
  }

  Received Receive(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                   std::chrono::milliseconds limit) override {
    count = 0;
    short revents = 0;
    if (!WaitReady(fd_.get(), POLLIN, Clock::now() + limit, revents)) return Received::Nothing;
    for (;;) {
      const ssize_t got = ::recv(fd_.get(), buffer, size, 0);
      if (got > 0) {
        count = static_cast<std::size_t>(got);
        return Received::Data;
      }
      if (got == 0) return Received::Closed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Received::Nothing;
      Failed(errno);
      return Received::Failed;
    }
  }

  std::string FailureReason() const override { return reason_; }

 private:
  bool Failed(int error) {
    reason_ = std::strerror(error);
    return false;
  }

  UniqueFd fd_;
  std::string reason_;
};

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

TcpConnectResult ConnectTcp(const std::string& host, std::uint16_t port,
                            std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (lookup != 0) {
    const std::string words = lookup == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(lookup);
    return {nullptr, "cannot find host " + host + ": " + words, PortFailure::NotFound};
  }
  const std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
  TcpConnectResult result{nullptr, "no address for host " + host, PortFailure::NotFound};
  const std::string where = host + " port " + service;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd) {
      result = {nullptr, std::strerror(errno), KindOf(errno)};
      continue;
    }
    int error = 0;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = errno;
      } else {
        short revents = 0;
        if (!WaitReady(fd.get(), POLLOUT, deadline, revents)) {
          result = {
              nullptr,
              "no answer from " + where + " within " + std::to_string(limit.count() / 1000) + " s",
              PortFailure::Other};
          break;
        }
        socklen_t length = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
    if (error != 0) {
      result = {nullptr, std::string(std::strerror(error)) + " (" + where + ")", KindOf(error)};
      continue;
    }
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return {std::make_unique<PosixTcpConnection>(std::move(fd)), {}, PortFailure::None};
  }
  return result;
}

}  // namespace zelvor::platform
