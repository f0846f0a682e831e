#include "platform/NetworkPort.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "platform/Rfc2217.h"

namespace zelvor::platform {

namespace {

namespace t = rfc2217;
using Clock = std::chrono::steady_clock;

// Output is held until the program waits for the board (a read, a DTR
// change, the pause inside an EEPROM frame): a frame then leaves in one
// segment instead of one segment a byte, and a purge with the bytes after it.
// Past this size it goes at once.
constexpr std::size_t SendBatchLimit = 1024;

std::chrono::milliseconds Left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds{0});
}

// The line every board of ours speaks, asked for with the option itself so
// that its confirmations come back in the same round trip as the server's
// answer to the option.
constexpr LineSettings OpeningLine{115200, 8, Parity::None, StopBits::One};

bool SameLine(const LineSettings& a, const LineSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
         a.stopBits == b.stopBits;
}

std::uint8_t ParityCode(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return t::ParityOdd;
    case Parity::Even:
      return t::ParityEven;
    case Parity::None:
      break;
  }
  return t::ParityNone;
}

class NetworkSerialPort final : public SerialPort {
 public:
  explicit NetworkSerialPort(TcpConnector connect) : connect_(std::move(connect)) {}

  bool Open(const std::string& portName) override {
    Close();
    const AddressParse parsed = ParseNetworkAddress(portName);
    if (!parsed.address) return Fail(parsed.error, PortFailure::NotFound);
    address_ = *parsed.address;
    const auto connectStart = Clock::now();
    TcpConnectResult connected = connect_(address_.host, address_.port, NetworkConnectLimit);
    if (!connected.connection) return Fail(connected.reason, connected.kind);
    connection_ = std::move(connected.connection);
    // A raw port has nothing to negotiate: the connection's own handshake is
    // the one round trip it shows.
    roundTrip_ = std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - connectStart);
    if (address_.scheme == NetworkScheme::Raw) return true;
    if (!Negotiate()) {
      const std::string reason = reason_;
      const PortFailure kind = kind_;
      Close();
      return Fail(reason, kind);
    }
    return true;
  }

  bool ReadLineSettings() override { return Usable(); }

  bool WriteLineSettings(const LineSettings& wanted) override {
    if (!Usable()) return false;
    if (address_.scheme == NetworkScheme::Raw) return true;
    // The opening line went with the option and is normally confirmed by now;
    // another one is asked for on its own.
    if (!SameLine(asked_, wanted)) {
      std::vector<std::uint8_t> out;
      AppendLineSettings(out, wanted);
      if (!SendNow(out)) return false;
    }
    const auto deadline = Clock::now() + NetworkNegotiationLimit;
    for (std::uint8_t command : LineCommands) {
      if (!AwaitReply(command, deadline)) {
        return Fail("the server did not confirm the line settings within " +
                    Seconds(NetworkNegotiationLimit));
      }
    }
    const auto& baud = replies_[ReplyCode(t::SetBaudRate)];
    if (baud != t::BigEndian32(wanted.baud)) {
      return Fail("the server's port runs at another baud rate than " +
                  std::to_string(wanted.baud));
    }
    if (replies_[ReplyCode(t::SetDataSize)] != std::vector<std::uint8_t>{wanted.dataBits}) {
      return Fail("the server's port refused " + std::to_string(wanted.dataBits) + " data bits");
    }
    return true;
  }

  bool SetTimeouts(const ByteTimeouts& timeouts) override {
    if (!Usable()) return false;
    timeouts_ = timeouts;
    return true;
  }

  bool Purge(PurgeMode) override {
    if (!Usable()) return false;
    if (address_.scheme == NetworkScheme::Raw) {
      if (!Flush()) return false;
      // Only what has already come can be thrown away: the far port's own
      // buffers are out of reach.
      TakeWhatHasCome();
      inbox_.clear();
      return Usable();
    }
    // Not waited for: what the server sends before its reply is what it
    // purged too late, and the reply comes after it on the stream, so every
    // data byte is dropped until the reply has come. The bytes that follow
    // the purge leave with it instead of a round trip later.
    t::AppendCommand(outbox_, t::PurgeData, std::array<std::uint8_t, 1>{t::PurgeBothBuffers});
    inbox_.clear();
    ++purgesUnconfirmed_;
    purgeHeld_ = true;
    return true;
  }

  bool SetDtr(bool raised) override {
    if (!Usable()) return false;
    if (address_.scheme == NetworkScheme::Raw) {
      return Fail("a raw TCP port (socket://) carries no DTR line");
    }
    if (!Flush()) return false;
    // Not waited for: the pulse keeps its own timing when each change leaves
    // as it is made, and the replies are taken out of the data later.
    std::vector<std::uint8_t> out;
    t::AppendCommand(out, t::SetControl,
                     std::array<std::uint8_t, 1>{raised ? t::ControlDtrOn : t::ControlDtrOff});
    return SendNow(out);
  }

  bool ClearErrors() override { return Usable() && Flush(); }

  bool WriteByte(std::uint8_t byte) override {
    if (!Usable()) return false;
    if (address_.scheme == NetworkScheme::Raw) {
      outbox_.push_back(byte);
    } else {
      t::AppendData(outbox_, byte);
    }
    return outbox_.size() < SendBatchLimit || Flush();
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!Usable() || !Flush()) return std::nullopt;
    const auto deadline = Clock::now() + timeouts_.ForOneByte();
    while (inbox_.empty()) {
      const auto left = Left(deadline);
      if (!ReceiveSome(left) && (left.count() == 0 || !Usable())) return std::nullopt;
      if (!PurgesConfirmed()) return std::nullopt;
    }
    const std::uint8_t byte = inbox_.front();
    inbox_.pop_front();
    return byte;
  }

  void Close() override {
    connection_.reset();
    inbox_.clear();
    outbox_.clear();
    replies_.clear();
    decoder_ = {};
    answered_.clear();
    asked_ = {};
    purgesUnconfirmed_ = 0;
    purgeHeld_ = false;
    lostReason_.clear();
    roundTrip_.reset();
  }

  bool IsOpen() const override { return static_cast<bool>(connection_); }
  std::string FailureReason() const override { return reason_; }
  PortFailure FailureKind() const override { return kind_; }

  std::optional<std::size_t> BytesWaiting() override {
    if (!Usable()) return std::nullopt;
    TakeWhatHasCome();
    if (!PurgesConfirmed()) return std::nullopt;
    return inbox_.size();
  }

  std::optional<std::chrono::milliseconds> RoundTrip() const override { return roundTrip_; }
  bool HasResetLine() const override { return address_.scheme == NetworkScheme::Rfc2217; }
  std::string LinkLostReason() const override { return lostReason_; }

 private:
  static std::uint8_t ReplyCode(std::uint8_t command) {
    return static_cast<std::uint8_t>(command + t::ServerReplyOffset);
  }
  static std::string Seconds(std::chrono::milliseconds limit) {
    return std::to_string(limit.count() / 1000) + " s";
  }

  static constexpr std::array<std::uint8_t, 4> LineCommands{t::SetBaudRate, t::SetDataSize,
                                                            t::SetParity, t::SetStopSize};

  void AppendLineSettings(std::vector<std::uint8_t>& out, const LineSettings& line) {
    const std::uint8_t stopSize = line.stopBits == StopBits::Two ? t::StopSizeTwo : t::StopSizeOne;
    t::AppendCommand(out, t::SetBaudRate, t::BigEndian32(line.baud));
    t::AppendCommand(out, t::SetDataSize, std::array<std::uint8_t, 1>{line.dataBits});
    t::AppendCommand(out, t::SetParity, std::array<std::uint8_t, 1>{ParityCode(line.parity)});
    t::AppendCommand(out, t::SetStopSize, std::array<std::uint8_t, 1>{stopSize});
    for (std::uint8_t command : LineCommands) replies_.erase(ReplyCode(command));
    asked_ = line;
  }

  // A purge the server never confirms would keep every answer from the
  // program: past its time the link is lost, with the reason.
  bool PurgesConfirmed() {
    if (purgesUnconfirmed_ == 0 || purgeHeld_ || Clock::now() < purgeDeadline_) return true;
    TakeWhatHasCome();
    if (purgesUnconfirmed_ == 0) return true;
    return Lost("the server did not confirm the purge");
  }

  // The COM-port option first, since a server that refuses it is no serial
  // port to us; binary both ways, since a Telnet stream in text mode would
  // turn the carriage returns in frames into CR NUL. The opening line goes
  // right behind the option rather than a round trip later: the server takes
  // the commands in order, so it has agreed to the option when it reads
  // them, and one that refuses it ignores them.
  bool Negotiate() {
    std::vector<std::uint8_t> out;
    t::AppendNegotiation(out, t::Will, t::ComPortOption);
    t::AppendNegotiation(out, t::Will, t::BinaryOption);
    t::AppendNegotiation(out, t::Do, t::BinaryOption);
    AppendLineSettings(out, OpeningLine);
    comPort_ = Answer::Pending;
    lineTimed_ = false;
    const auto start = Clock::now();
    negotiatedAt_ = start;
    if (!SendNow(out)) return false;
    const auto deadline = start + NetworkNegotiationLimit;
    while (comPort_ == Answer::Pending) {
      const auto left = Left(deadline);
      if (!ReceiveSome(left) && (left.count() == 0 || !Usable())) break;
    }
    if (!lostReason_.empty()) return Fail(lostReason_);
    if (comPort_ == Answer::Pending) {
      return Fail("the server did not answer the COM-port option (RFC 2217) within " +
                  Seconds(NetworkNegotiationLimit) + ": is it a raw TCP port? try socket://");
    }
    if (comPort_ == Answer::Refused) {
      return Fail(
          "the server refused the COM-port option (RFC 2217): is it a Telnet port without "
          "it? try socket:// for a raw port",
          PortFailure::NotASerialPort);
    }
    // Until the opening line's reply times it better.
    if (!lineTimed_) roundTrip_ = std::chrono::ceil<std::chrono::milliseconds>(answeredAt_ - start);
    return true;
  }

  bool AwaitReply(std::uint8_t command, Clock::time_point deadline) {
    const std::uint8_t code = ReplyCode(command);
    while (!replies_.contains(code)) {
      const auto left = Left(deadline);
      if (!ReceiveSome(left) && (left.count() == 0 || !Usable())) return false;
    }
    return true;
  }

  // Without waiting; bounded, since a far port that never stops sending
  // would otherwise keep the program here.
  void TakeWhatHasCome() {
    constexpr int MostReceives = 64;
    for (int i = 0; i < MostReceives && ReceiveSome(std::chrono::milliseconds{0}); ++i) {
    }
  }

  // Takes in what the connection has within limit: true when bytes came.
  bool ReceiveSome(std::chrono::milliseconds limit) {
    if (!connection_ || !lostReason_.empty()) return false;
    std::array<std::uint8_t, 512> buffer{};
    std::size_t count = 0;
    switch (connection_->Receive(buffer.data(), buffer.size(), count, limit)) {
      case TcpConnection::Received::Data:
        break;
      case TcpConnection::Received::Nothing:
        return false;
      case TcpConnection::Received::Closed:
        return Lost("the server closed the connection");
      case TcpConnection::Received::Failed:
        return Lost(connection_->FailureReason());
    }
    const std::span<const std::uint8_t> got(buffer.data(), count);
    if (address_.scheme == NetworkScheme::Raw) {
      inbox_.insert(inbox_.end(), got.begin(), got.end());
      return true;
    }
    std::deque<std::uint8_t> data;
    std::vector<t::ServerEvent> events;
    std::vector<std::size_t> dataBefore;
    decoder_.Feed(got, data, events, &dataBefore);
    std::vector<std::uint8_t> declines;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      Keep(data, kept, dataBefore[i]);
      kept = dataBefore[i];
      Take(events[i], declines);
    }
    Keep(data, kept, data.size());
    if (!declines.empty()) SendNow(declines);
    return true;
  }

  // Data bytes [from, to) of one receive reach the program unless a purge
  // the server has not confirmed yet drops them.
  void Keep(const std::deque<std::uint8_t>& data, std::size_t from, std::size_t to) {
    if (purgesUnconfirmed_ > 0) return;
    inbox_.insert(inbox_.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                  data.begin() + static_cast<std::ptrdiff_t>(to));
  }

  void Take(const t::ServerEvent& event, std::vector<std::uint8_t>& out) {
    if (event.kind == t::ServerEvent::Kind::Subnegotiation) {
      if (event.option == t::ComPortOption && !event.payload.empty()) {
        const std::uint8_t code = event.payload.front();
        replies_[code] = std::vector<std::uint8_t>(event.payload.begin() + 1, event.payload.end());
        if (code == ReplyCode(t::PurgeData) && purgesUnconfirmed_ > 0) --purgesUnconfirmed_;
        // The first reply that waits for nothing but our own bytes crossing
        // the network: some servers offer the option before they have read
        // anything, and their answer to it times half the round trip or none.
        if (code == ReplyCode(t::SetBaudRate) && !lineTimed_) {
          lineTimed_ = true;
          roundTrip_ = std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - negotiatedAt_);
        }
      }
      return;
    }
    if (event.option == t::ComPortOption && (event.verb == t::Do || event.verb == t::Dont)) {
      if (comPort_ == Answer::Pending) {
        comPort_ = event.verb == t::Do ? Answer::Accepted : Answer::Refused;
        answeredAt_ = Clock::now();
      }
      return;
    }
    // Options of our own asking are answered already; any other the server
    // offers or asks for is declined, once, so that neither side loops.
    const bool ours = event.option == t::BinaryOption || event.option == t::ComPortOption;
    if (ours || !answered_.insert({event.verb, event.option}).second) return;
    if (event.verb == t::Do) {
      t::AppendNegotiation(out, t::Wont, event.option);
    } else if (event.verb == t::Will) {
      t::AppendNegotiation(out, t::Dont, event.option);
    }
  }

  bool Flush() {
    if (outbox_.empty()) return true;
    std::vector<std::uint8_t> out;
    out.swap(outbox_);
    if (!SendNow(out)) return false;
    // The reply's time runs from when the purge left, not from when it was
    // asked for: the file may be checked in between.
    if (purgeHeld_) {
      purgeHeld_ = false;
      purgeDeadline_ = Clock::now() + timeouts_.ForOneByte() + NetworkNegotiationLimit;
    }
    return true;
  }

  bool SendNow(const std::vector<std::uint8_t>& bytes) {
    if (!Usable()) return false;
    // Room for the bytes at the line's pace, and the answer time on top: a
    // server that stops reading fails the write, it does not hang it.
    const auto limit = timeouts_.perByte * static_cast<long>(bytes.size()) + timeouts_.constant +
                       NetworkNegotiationLimit;
    if (connection_->Send(bytes.data(), bytes.size(), limit)) return true;
    return Lost(connection_->FailureReason());
  }

  bool Usable() {
    if (!connection_) return Fail("the port is not open");
    if (!lostReason_.empty()) return Fail(lostReason_);
    return true;
  }

  bool Lost(std::string reason) {
    lostReason_ = reason.empty() ? "the connection broke" : std::move(reason);
    return Fail(lostReason_);
  }

  bool Fail(std::string reason, PortFailure kind = PortFailure::Other) {
    reason_ = std::move(reason);
    kind_ = kind;
    return false;
  }

  enum class Answer { Pending, Accepted, Refused };

  TcpConnector connect_;
  NetworkAddress address_;
  std::unique_ptr<TcpConnection> connection_;
  t::Decoder decoder_;
  std::deque<std::uint8_t> inbox_;
  std::vector<std::uint8_t> outbox_;
  // The last reply to each command, by reply code.
  std::map<std::uint8_t, std::vector<std::uint8_t>> replies_;
  std::set<std::pair<std::uint8_t, std::uint8_t>> answered_;
  Answer comPort_ = Answer::Pending;
  // The line last asked for.
  LineSettings asked_;
  int purgesUnconfirmed_ = 0;
  // A purge still in the outbox.
  bool purgeHeld_ = false;
  Clock::time_point negotiatedAt_;
  bool lineTimed_ = false;
  Clock::time_point purgeDeadline_;
  Clock::time_point answeredAt_;
  ByteTimeouts timeouts_{std::chrono::milliseconds{100}, std::chrono::milliseconds{100}};
  std::optional<std::chrono::milliseconds> roundTrip_;
  std::string lostReason_;
  std::string reason_;
  PortFailure kind_ = PortFailure::None;
};

// Chooses the kind of port by the name Open is given, so that every caller
// of CreateSerialPort reaches network ports without knowing of them.
class PortByName final : public SerialPort {
 public:
  PortByName() : port_(CreateLocalSerialPort()) {}

  bool Open(const std::string& portName) override {
    const bool network = IsNetworkPortName(portName);
    if (network != network_) {
      port_->Close();
      port_ = network ? CreateNetworkSerialPort() : CreateLocalSerialPort();
      network_ = network;
    }
    return port_->Open(portName);
  }
  bool ReadLineSettings() override { return port_->ReadLineSettings(); }
  bool WriteLineSettings(const LineSettings& settings) override {
    return port_->WriteLineSettings(settings);
  }
  bool SetTimeouts(const ByteTimeouts& timeouts) override { return port_->SetTimeouts(timeouts); }
  bool Purge(PurgeMode mode) override { return port_->Purge(mode); }
  bool SetDtr(bool raised) override { return port_->SetDtr(raised); }
  bool ClearErrors() override { return port_->ClearErrors(); }
  bool WriteByte(std::uint8_t byte) override { return port_->WriteByte(byte); }
  std::optional<std::uint8_t> ReadByte() override { return port_->ReadByte(); }
  void Close() override { port_->Close(); }
  bool IsOpen() const override { return port_->IsOpen(); }
  std::string FailureReason() const override { return port_->FailureReason(); }
  PortFailure FailureKind() const override { return port_->FailureKind(); }
  std::optional<std::size_t> BytesWaiting() override { return port_->BytesWaiting(); }
  std::optional<std::chrono::milliseconds> RoundTrip() const override { return port_->RoundTrip(); }
  bool HasResetLine() const override { return port_->HasResetLine(); }
  std::string LinkLostReason() const override { return port_->LinkLostReason(); }

 private:
  std::unique_ptr<SerialPort> port_;
  bool network_ = false;
};

}  // namespace

bool IsNetworkPortName(std::string_view name) {
  return name.starts_with(Rfc2217Prefix) || name.starts_with(RawSocketPrefix);
}

AddressParse ParseNetworkAddress(std::string_view name) {
  NetworkAddress address;
  std::string_view rest;
  if (name.starts_with(Rfc2217Prefix)) {
    address.scheme = NetworkScheme::Rfc2217;
    rest = name.substr(Rfc2217Prefix.size());
  } else if (name.starts_with(RawSocketPrefix)) {
    address.scheme = NetworkScheme::Raw;
    rest = name.substr(RawSocketPrefix.size());
  } else {
    return {std::nullopt, "a network port is rfc2217://HOST:PORT or socket://HOST:PORT"};
  }
  const std::string form = std::string(name.substr(0, name.size() - rest.size())) + "HOST:PORT";
  std::string_view host;
  std::string_view port;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return {std::nullopt, "an IPv6 host goes in brackets with its port after them: " + form};
    }
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      return {std::nullopt, "no TCP port in '" + std::string(name) + "': " + form};
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) {
      return {std::nullopt, "an IPv6 host goes in brackets: " + form};
    }
  }
  if (host.empty()) return {std::nullopt, "no host in '" + std::string(name) + "': " + form};
  const bool hostChars = std::all_of(host.begin(), host.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != '/' && c != '@' && c != '?' && c != '#';
  });
  if (!hostChars) return {std::nullopt, "'" + std::string(host) + "' is no host name"};
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 65535) {
    return {std::nullopt, "'" + std::string(port) + "' is no TCP port (1 to 65535): " + form};
  }
  address.host = std::string(host);
  address.port = static_cast<std::uint16_t>(value);
  return {address, {}};
}

std::unique_ptr<SerialPort> CreateNetworkSerialPort(TcpConnector connect) {
  return std::make_unique<NetworkSerialPort>(std::move(connect));
}

std::unique_ptr<SerialPort> CreateSerialPort() { return std::make_unique<PortByName>(); }

}  // namespace zelvor::platform
