/*
 * Exercises the network serial port from its byte encoding up to its public calls, almost all of
 * it without a socket. The first tests check the RFC 2217 encoder, the decoder and the address
 * parser alone; the port tests then open a port whose connection ends in an in-memory server.
 * Test, port and connection share that server: what the port sends is decoded and recorded at
 * once, and replies wait in a queue with the time from which they may be read. The port holds its
 * output until the program reads, so server switches act on bytes written earlier but not yet
 * sent, and records are complete only after a read.
 */
#include "platform/NetworkPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Rfc2217.h"

namespace zelvor::platform {
namespace {

namespace t = rfc2217;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

TEST(Rfc2217Test, ClientBytesEscapeIac) {
  Bytes out;
  for (std::uint8_t b : Bytes{0x00, 0xFF, 0x0D, 0xF0}) t::AppendData(out, b);
  EXPECT_EQ(out, (Bytes{0x00, 0xFF, 0xFF, 0x0D, 0xF0}));
  out.clear();
  // 0x0001C2FF is 115200 with its low byte raised to 0xFF, so the escape falls on the last byte of
  // the value, right before the closing IAC SE. Were it not doubled, the receiver would take FF FF
  // as data and lose the end of the command.
  t::AppendCommand(out, t::SetBaudRate, t::BigEndian32(0x0001C2FF));
  EXPECT_EQ(out, (Bytes{t::Iac, t::Sb, 44, 1, 0x00, 0x01, 0xC2, 0xFF, 0xFF, t::Iac, t::Se}))
      << "IAC inside a value is doubled too";
}

// Every way of cutting the server's stream between two receives gives the
// same data and the same commands.
TEST(Rfc2217Test, DecoderTakesCommandsOutOfTheDataWhereverTheStreamIsCut) {
  struct Case {
    const char* name;
    Bytes stream;
    Bytes data;
    std::vector<t::ServerEvent> events;
  };
  using K = t::ServerEvent::Kind;
  // Events hold commands with the framing gone: a subnegotiation has verb 0, and its payload
  // starts with the command code and has each doubled IAC undone. In the reply case 01 FF FF 00 on
  // the wire becomes 01 FF 00. Code 101 is the server's form of the client's 1.
  const std::vector<Case> cases = {
      {"plain bytes with CR and XON",
       {0x0D, 0x0A, 0x11, 0x00, 'K'},
       {0x0D, 0x0A, 0x11, 0x00, 'K'},
       {}},
      {"IAC IAC is one 0xFF", {0xFF, 0xFF, 'K', 0xFF, 0xFF}, {0xFF, 'K', 0xFF}, {}},
      {"negotiation between data",
       {'A', t::Iac, t::Do, 44, 'K'},
       {'A', 'K'},
       {{K::Negotiation, t::Do, 44, {}}}},
      {"modem state notice between data",
       {'A', t::Iac, t::Sb, 44, 107, 0x30, t::Iac, t::Se, 'K'},
       {'A', 'K'},
       {{K::Subnegotiation, 0, 44, {107, 0x30}}}},
      {"reply whose value holds IAC",
       {t::Iac, t::Sb, 44, 101, 0x00, 0x01, 0xFF, 0xFF, 0x00, t::Iac, t::Se},
       {},
       {{K::Subnegotiation, 0, 44, {101, 0x00, 0x01, 0xFF, 0x00}}}},
      {"NOP is dropped", {'A', t::Iac, 241, 'B'}, {'A', 'B'}, {}},
  };
  for (const Case& c : cases) {
    // The bounds include both ends, so either feed may also be empty. For the five bytes 'A' IAC
    // DO 44 'K' that makes six cuts; the cut at 2 leaves the decoder with a lone IAC whose meaning
    // only the second feed tells.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      // Made anew for each cut so that no half-read command carries over, while both feeds append
      // to the same data and events.
      t::Decoder decoder;
      std::deque<std::uint8_t> data;
      std::vector<t::ServerEvent> events;
      const std::span<const std::uint8_t> all(c.stream);
      decoder.Feed(all.first(cut), data, events);
      decoder.Feed(all.subspan(cut), data, events);
      EXPECT_EQ(Bytes(data.begin(), data.end()), c.data);
      EXPECT_EQ(events, c.events);
    }
  }
}

TEST(NetworkAddressTest, Names) {
  struct Case {
    const char* name;
    std::optional<NetworkAddress> address;
  };
  // Brackets are needed around an IPv6 host and are not kept in the parsed address. Without them
  // ::1:2217 is refused, since the colon before the port could not be told from the others. The
  // port range is held at both edges: 65535 passes, 0 and 65536 do not.
  const Case cases[] = {
      {"rfc2217://127.0.0.1:2217", NetworkAddress{NetworkScheme::Rfc2217, "127.0.0.1", 2217}},
      {"socket://lab-pi.local:4001", NetworkAddress{NetworkScheme::Raw, "lab-pi.local", 4001}},
      {"rfc2217://[::1]:65535", NetworkAddress{NetworkScheme::Rfc2217, "::1", 65535}},
      {"rfc2217://host", std::nullopt},
      {"rfc2217://:2217", std::nullopt},
      {"rfc2217://host:", std::nullopt},
      {"rfc2217://host:0", std::nullopt},
      {"rfc2217://host:65536", std::nullopt},
      {"rfc2217://host:22x", std::nullopt},
      {"rfc2217://host:-1", std::nullopt},
      {"rfc2217://::1:2217", std::nullopt},
      {"rfc2217://[::1]2217", std::nullopt},
      {"socket://user@host:1", std::nullopt},
      {"socket://host/path:1", std::nullopt},
      {"telnet://host:23", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressParse parsed = ParseNetworkAddress(c.name);
    EXPECT_EQ(parsed.address, c.address);
    // An error text comes exactly when there is no address: a refusal without a reason fails here,
    // and so does a reason given beside a good address.
    EXPECT_EQ(parsed.error.empty(), c.address.has_value()) << parsed.error;
  }
  // This asks less than the parser does: the name counts as a network port although it gives no
  // port number.
  EXPECT_TRUE(IsNetworkPortName("socket://x"));
  EXPECT_FALSE(IsNetworkPortName("/dev/ttyUSB0"));
  EXPECT_FALSE(IsNetworkPortName("COM5"));
}

// The far end of a network port: an RFC 2217 server that answers as told
// and keeps what the client asked, or a raw one that keeps the bytes.
struct FakeServer {
  bool rfc2217 = true;
  // Has an effect only while answerComPort is true, since otherwise no answer goes out at all.
  bool refuseComPort = false;
  bool answerComPort = true;
  // When false, every subnegotiation goes unanswered, purges included, and beforePurgeReply is not
  // sent either.
  bool answerSettings = true;
  // The connection ends once the client has sent this many bytes.
  std::optional<std::size_t> dropAfter;
  // Sent before the reply to a purge, as data already on its way.
  Bytes beforePurgeReply;
  // Sent back for every piece of data, as a board answers.
  Bytes answer;
  // Replies to purges are kept back until the test lets them go.
  bool holdPurgeReplies = false;
  Bytes heldPurgeReplies;
  // Offered before the client has said anything, as ser2net does.
  bool offerComPortAtConnect = false;
  // Everything sent back to the client becomes readable this much later.
  std::chrono::milliseconds delay{0};

  // The bytes as they crossed, escapes and commands included; data holds what is left once the
  // decoder has taken those out.
  Bytes received;
  // One entry for each successful Send, which is how the tests tell what left together.
  std::vector<std::size_t> sendSizes;
  Bytes data;
  std::vector<t::ServerEvent> commands;
  // Only the front is looked at, so due times must not decrease along the queue; a delay made
  // shorter while bytes still wait would leave the later ones stuck behind them.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint8_t>> toClient;
  bool closed = false;

  // Runs inside the client's Send, on the test's own thread, so the replies are queued before Send
  // returns and no lock is needed.
  void Take(const std::uint8_t* bytes, std::size_t size) {
    received.insert(received.end(), bytes, bytes + size);
    sendSizes.push_back(size);
    // The piece that reaches the limit is still recorded and answered; it is the next Send that
    // fails.
    if (dropAfter && received.size() >= *dropAfter) closed = true;
    if (!rfc2217) {
      data.insert(data.end(), bytes, bytes + size);
      return;
    }
    std::deque<std::uint8_t> got;
    std::vector<t::ServerEvent> events;
    decoder.Feed(std::span(bytes, size), got, events);
    data.insert(data.end(), got.begin(), got.end());
    for (const auto& e : events) {
      commands.push_back(e);
      // Only the client's offer of option 44 gets an answer. Its requests about option 0 are
      // recorded and left open, so opening must not depend on them.
      if (e.kind == t::ServerEvent::Kind::Negotiation && e.verb == t::Will && e.option == 44 &&
          answerComPort) {
        Push({t::Iac, refuseComPort ? t::Dont : t::Do, 44});
      }
      if (e.kind == t::ServerEvent::Kind::Subnegotiation && answerSettings) {
        if (e.payload.front() == t::PurgeData) Push(beforePurgeReply);
        Bytes reply;
        // A confirmation repeats the value under the client's code plus 100: a purge {12, 3} is
        // answered by {112, 3}. The value is escaped again on the way, as the decoder had undone
        // the doubling.
        t::AppendCommand(reply, static_cast<std::uint8_t>(e.payload.front() + 100),
                         std::span(e.payload).subspan(1));
        if (holdPurgeReplies && e.payload.front() == t::PurgeData) {
          heldPurgeReplies.insert(heldPurgeReplies.end(), reply.begin(), reply.end());
        } else {
          Push(reply);
        }
      }
    }
    // Data follows the commands of a segment: the board answers last.
    if (!got.empty()) Push(answer);
  }
  // The bytes go out exactly as given, so a caller that wants a 0xFF to arrive as data must write
  // it twice. One due time is taken for the whole piece, which therefore becomes readable
  // together.
  void Push(const Bytes& bytes) {
    const auto due = std::chrono::steady_clock::now() + delay;
    for (std::uint8_t b : bytes) toClient.emplace_back(due, b);
  }

 private:
  // Kept from one Take to the next, so a command split over two sends is still understood.
  t::Decoder decoder;
};

class FakeConnection final : public TcpConnection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeServer> server) : server_(std::move(server)) {
    // At once, whatever the delay: the offer left before anything was sent.
    if (server_->offerComPortAtConnect) {
      for (std::uint8_t b : Bytes{t::Iac, t::Do, 44}) {
        server_->toClient.emplace_back(std::chrono::steady_clock::now(), b);
      }
    }
  }
  bool Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds) override {
    if (server_->closed) return false;
    server_->Take(data, size);
    return true;
  }
  // Gives Closed only once the queue is empty, so replies sent before the connection ended are
  // still read, as on a real socket. Nothing means that the limit passed, and Data comes with at
  // least one byte for a buffer that has room.
  Received Receive(std::uint8_t* buffer, std::size_t size, std::size_t& count,
                   std::chrono::milliseconds limit) override {
    count = 0;
    const auto now = std::chrono::steady_clock::now();
    auto& queue = server_->toClient;
    if (queue.empty() || queue.front().first > now) {
      if (queue.empty() && server_->closed) return Received::Closed;
      // As a socket would: the limit passes with nothing, or the bytes come
      // within it.
      const auto until = now + limit;
      // Sleeps to whichever comes first: with a limit of 100 ms and a byte due in 50 ms it wakes
      // after 50. Nobody adds to the queue meanwhile, so an empty one is slept out to the full
      // limit.
      std::this_thread::sleep_until(queue.empty() ? until : std::min(until, queue.front().first));
      if (queue.empty() || queue.front().first > std::chrono::steady_clock::now()) {
        return Received::Nothing;
      }
    }
    while (count < size && !queue.empty() &&
           queue.front().first <= std::chrono::steady_clock::now()) {
      buffer[count++] = queue.front().second;
      queue.pop_front();
    }
    return Received::Data;
  }
  std::string FailureReason() const override { return "Broken pipe"; }

 private:
  std::shared_ptr<FakeServer> server_;
};

// The server must be declared before the port, whose connector copies the pointer while the
// members are being initialised. The connector ignores host, port number and time limit and always
// succeeds, so the address in a test only chooses the scheme.
struct NetworkRig {
  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  std::unique_ptr<SerialPort> port = CreateNetworkSerialPort(
      [server = server](const std::string&, std::uint16_t, std::chrono::milliseconds) {
        return TcpConnectResult{std::make_unique<FakeConnection>(server), {}, PortFailure::None};
      });
};

// The line the port already asks for while opening. 115200 is 0x0001C200, which is why the baud
// rate command reads {1, 0x00, 0x01, 0xC2, 0x00}.
constexpr LineSettings Board{115200, 8, Parity::None, StopBits::One};

t::ServerEvent Command(Bytes payload) {
  return {t::ServerEvent::Kind::Subnegotiation, 0, 44, std::move(payload)};
}
t::ServerEvent Negotiation(std::uint8_t verb, std::uint8_t option) {
  return {t::ServerEvent::Kind::Negotiation, verb, option, {}};
}

TEST(NetworkPortTest, AsksTheServerForTheBoardsLineAndWorksDtrAndPurge) {
  NetworkRig rig;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217")) << rig.port->FailureReason();
  ASSERT_TRUE(rig.port->ReadLineSettings());
  ASSERT_TRUE(rig.port->WriteLineSettings(Board)) << rig.port->FailureReason();
  ASSERT_TRUE(rig.port->SetDtr(false));
  ASSERT_TRUE(rig.port->SetDtr(true));
  ASSERT_TRUE(rig.port->SetDtr(false));
  ASSERT_TRUE(rig.port->Purge(PurgeMode::Clear)) << rig.port->FailureReason();
  // Set after the purge and before the read: the server answers data only, and the byte written
  // next leaves when ReadByte needs an answer.
  rig.server->answer = {'K'};
  ASSERT_TRUE(rig.port->WriteByte(0xC1));
  EXPECT_EQ(rig.port->ReadByte(), 'K') << rig.port->FailureReason();
  // The first seven entries come from opening; writing the same line again adds none. In command 5
  // the value 9 drops DTR and 8 raises it, matching the calls false, true, false. The purge is
  // last, with 3 for both directions.
  const std::vector<t::ServerEvent> expected = {
      Negotiation(t::Will, 44), Negotiation(t::Will, 0),
      Negotiation(t::Do, 0),    Command({1, 0x00, 0x01, 0xC2, 0x00}),
      Command({2, 8}),          Command({3, 1}),
      Command({4, 1}),          Command({5, 9}),
      Command({5, 8}),          Command({5, 9}),
      Command({12, 3}),
  };
  EXPECT_EQ(rig.server->commands, expected);
  EXPECT_EQ(rig.server->data, Bytes{0xC1});
  EXPECT_TRUE(rig.port->RoundTrip().has_value());
  EXPECT_TRUE(rig.port->HasResetLine());
}

TEST(NetworkPortTest, DataCrossesUnchangedAndTheServersCommandsAreTakenOut) {
  NetworkRig rig;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_TRUE(rig.port->SetTimeouts({100ms, 100ms}));
  // Holds the values a Telnet or serial layer might alter: 0xFF is IAC, 0x0D is CR, and 0x11 and
  // 0x13 are XON and XOFF.
  const Bytes frame = {0x00, 0x00, 0x40, 0xFF, 0x0D, 0x11, 0xFF, 0x13};
  for (std::uint8_t b : frame) ASSERT_TRUE(rig.port->WriteByte(b));
  // Nothing goes before the program waits for an answer: the frame leaves
  // whole, in one segment.
  const std::size_t sendsBefore = rig.server->sendSizes.size();
  // Two data bytes with commands between them: FF FF reads as one 0xFF, the modem state notice
  // vanishes, and the offer of option 1 vanishes too but must be turned down.
  rig.server->Push(
      {0xFF, 0xFF, t::Iac, t::Sb, 44, 107, 0x30, t::Iac, t::Se, t::Iac, t::Will, 1, 'K'});
  EXPECT_EQ(rig.port->ReadByte(), 0xFF);
  EXPECT_EQ(rig.port->ReadByte(), 'K');
  EXPECT_EQ(rig.port->ReadByte(), std::nullopt) << "the time-out passes with nothing";
  EXPECT_EQ(rig.server->data, frame);
  ASSERT_GE(rig.server->sendSizes.size(), sendsBefore + 1);
  // Eight bytes with two of them 0xFF make ten on the wire. The index picks the first send after
  // the writes, as the refusal of option 1 may add a later one.
  EXPECT_EQ(rig.server->sendSizes[sendsBefore], frame.size() + 2) << "both 0xFF doubled";
  EXPECT_EQ(rig.server->commands.back(), Negotiation(t::Dont, 1)) << "an offer we never asked for";
}

TEST(NetworkPortTest, PurgeDropsWhatCameBeforeTheServersReply) {
  NetworkRig rig;
  rig.server->beforePurgeReply = {'x', 0x00, 'K'};
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_TRUE(rig.port->Purge(PurgeMode::Clear));
  ASSERT_TRUE(rig.port->WriteByte(0xC1));
  // Early enough although the byte was written above, because it is still held until the read
  // below.
  rig.server->answer = {0xA5, 'K'};
  EXPECT_EQ(rig.port->ReadByte(), 0xA5);
  EXPECT_EQ(rig.port->ReadByte(), 'K');
}

// Opening costs the network one round trip: the line settings go with the
// option, and their confirmations come back with its answer.
TEST(NetworkPortTest, TheBoardsLineGoesWithTheOptionInOneSend) {
  NetworkRig rig;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_EQ(rig.server->sendSizes.size(), 1u);
  // Three negotiations and four line settings: baud rate, data bits, parity and stop bits.
  ASSERT_EQ(rig.server->commands.size(), 7u);
  EXPECT_EQ(rig.server->commands[3], Command({1, 0x00, 0x01, 0xC2, 0x00}));
  ASSERT_TRUE(rig.port->WriteLineSettings(Board)) << rig.port->FailureReason();
  EXPECT_EQ(rig.server->sendSizes.size(), 1u) << "the same line is not asked for twice";
  // Another line is asked for, and must be confirmed in its turn.
  rig.server->answerSettings = false;
  EXPECT_FALSE(rig.port->WriteLineSettings({9600, 7, Parity::Even, StopBits::Two}));
  // Stop bits are the last of the four settings, so {4, 2} at the back shows that the request
  // reached its end before the missing confirmation failed the call.
  EXPECT_EQ(rig.server->commands.back(), Command({4, 2}));
  EXPECT_NE(rig.port->FailureReason().find("did not confirm"), std::string::npos);
}

// The bytes after a purge leave with it; whatever the server sends before
// its reply, however late that reply comes, never reads as an answer.
TEST(NetworkPortTest, APurgeIsNotWaitedForButWhatCameBeforeItsReplyIsDropped) {
  NetworkRig rig;
  rig.server->holdPurgeReplies = true;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_TRUE(rig.port->SetTimeouts({10ms, 10ms}));
  ASSERT_TRUE(rig.port->Purge(PurgeMode::Clear)) << "no reply needed to go on";
  ASSERT_TRUE(rig.port->WriteByte(0xC1));
  // Already readable before the purge has even left. The 'K' is a byte that would pass for the
  // board's answer if the port did not wait for the purge's reply.
  rig.server->Push({'x', 'K'});
  EXPECT_EQ(rig.port->ReadByte(), std::nullopt) << "data before the reply is purged";
  EXPECT_EQ(rig.server->data, Bytes{0xC1});
  const std::size_t sends = rig.server->sendSizes.size();
  // The purge is IAC SB 44 12 3 IAC SE, seven bytes, and 0xC1 needs no escape.
  EXPECT_EQ(rig.server->sendSizes.back(), 7u + 1u) << "the purge and the byte in one segment";
  // The server has this reply only since the read above sent the purge; pushed any earlier, it
  // would have been empty.
  rig.server->Push(rig.server->heldPurgeReplies);
  rig.server->Push({'K'});
  EXPECT_EQ(rig.port->ReadByte(), 'K');
  EXPECT_EQ(rig.server->sendSizes.size(), sends);
}

TEST(NetworkPortTest, APurgeNeverConfirmedLosesTheLink) {
  NetworkRig rig;
  rig.server->holdPurgeReplies = true;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_TRUE(rig.port->SetTimeouts({10ms, 10ms}));
  ASSERT_TRUE(rig.port->Purge(PurgeMode::Clear));
  rig.server->answer = {'K'};
  ASSERT_TRUE(rig.port->WriteByte(0xC1));
  // As the handshake does: read, and read again, until the link says why.
  const auto guard = std::chrono::steady_clock::now() + 1min;
  // A single read may time out after 10 ms, before the purge's own time is up, hence the loop. The
  // server's 'K' does arrive, but with no purge reply ahead of it, so no read may return it. If
  // the link were never given up, the guard would end the loop and the check below would fail on
  // an empty reason.
  while (rig.port->LinkLostReason().empty() && std::chrono::steady_clock::now() < guard) {
    EXPECT_EQ(rig.port->ReadByte(), std::nullopt);
  }
  EXPECT_EQ(rig.port->LinkLostReason(), "the server did not confirm the purge");
}

// The purge at open waits in the outbox while the file is checked: its
// reply's time starts when it leaves.
TEST(NetworkPortTest, APurgesTimeRunsFromWhenItLeaves) {
  NetworkRig rig;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_TRUE(rig.port->SetTimeouts({100ms, 100ms}));
  // Set after Open, so it delays the purge's reply and the answer but not the opening; it stays
  // well inside the 100 ms read time-out.
  rig.server->delay = 50ms;
  ASSERT_TRUE(rig.port->Purge(PurgeMode::AbortAndClear));
  // A file checked for longer than a server may take to confirm.
  std::this_thread::sleep_for(NetworkNegotiationLimit + 100ms);
  rig.server->answer = {'K'};
  ASSERT_TRUE(rig.port->WriteByte(0xC1));
  EXPECT_EQ(rig.port->ReadByte(), 'K') << rig.port->LinkLostReason();
  EXPECT_EQ(rig.port->LinkLostReason(), "");
}

// ser2net offers the option as the connection opens, before it has read a
// byte: its answer times nothing, the line settings' replies time the trip.
TEST(NetworkPortTest, TheRoundTripIsTimedByTheLineSettingsReplies) {
  NetworkRig rig;
  rig.server->offerComPortAtConnect = true;
  // Must come before Open, because the line settings leave during it and their replies take their
  // due time then.
  rig.server->delay = 80ms;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  ASSERT_TRUE(rig.port->WriteLineSettings(Board)) << rig.port->FailureReason();
  ASSERT_TRUE(rig.port->RoundTrip().has_value());
  // The offer is readable at once, so a trip timed by it would come out near zero; the settings'
  // replies cannot be read before 80 ms.
  EXPECT_GE(*rig.port->RoundTrip(), 80ms);
}

TEST(NetworkPortTest, ServerWithoutTheComPortOptionIsNoPort) {
  struct Case {
    const char* name;
    bool refuse;
    bool answer;
    const char* reason;
  } cases[] = {
      {"refuses it", true, true, "refused the COM-port option"},
      {"never answers", false, false, "did not answer the COM-port option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkRig rig;
    // For the server that never answers this flag changes nothing; the two cases differ in the
    // reason given, and both must leave the port closed.
    rig.server->refuseComPort = c.refuse;
    rig.server->answerComPort = c.answer;
    EXPECT_FALSE(rig.port->Open("rfc2217://board:2217"));
    EXPECT_NE(rig.port->FailureReason().find(c.reason), std::string::npos)
        << rig.port->FailureReason();
    EXPECT_FALSE(rig.port->IsOpen());
  }
}

TEST(NetworkPortTest, UnconfirmedLineSettingsFailTheSetup) {
  NetworkRig rig;
  rig.server->answerSettings = false;
  // Opening needs only the answer to the option. The missing confirmations show when the line
  // settings are asked for, which is where the setup fails.
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  EXPECT_FALSE(rig.port->WriteLineSettings(Board));
  EXPECT_NE(rig.port->FailureReason().find("did not confirm"), std::string::npos);
}

TEST(NetworkPortTest, ADroppedConnectionIsToldAndEveryCallThenFails) {
  NetworkRig rig;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  // Nothing is waiting to be sent, so the read finds the end through Receive, once any replies
  // left from opening are used up. The reason found there must stay for the later calls.
  rig.server->closed = true;
  EXPECT_EQ(rig.port->ReadByte(), std::nullopt);
  EXPECT_EQ(rig.port->LinkLostReason(), "the server closed the connection");
  EXPECT_FALSE(rig.port->WriteByte(0xC1));
  EXPECT_FALSE(rig.port->Purge(PurgeMode::Clear));
  EXPECT_EQ(rig.port->FailureReason(), "the server closed the connection");
  rig.port->Close();
  EXPECT_EQ(rig.port->LinkLostReason(), "") << "a port closed by the program lost nothing";
}

TEST(NetworkPortTest, ASendThatFailsLosesTheLink) {
  NetworkRig rig;
  ASSERT_TRUE(rig.port->Open("rfc2217://board:2217"));
  rig.server->closed = true;
  // The held byte makes the difference from the test before: the read has to send first, the send
  // fails, and the connection's own reason is reported instead of a close.
  ASSERT_TRUE(rig.port->WriteByte(0x00)) << "held until the program waits";
  EXPECT_EQ(rig.port->ReadByte(), std::nullopt);
  EXPECT_EQ(rig.port->LinkLostReason(), "Broken pipe");
}

TEST(NetworkPortTest, RawPortSendsBytesAsTheyAreAndHasNoResetLine) {
  NetworkRig rig;
  rig.server->rfc2217 = false;
  ASSERT_TRUE(rig.port->Open("socket://board:4001"));
  // Succeeds although a raw link has no way to pass the settings on; the same holds for the purge
  // below, and the check of received shows that neither sent a byte.
  ASSERT_TRUE(rig.port->WriteLineSettings(Board));
  EXPECT_FALSE(rig.port->SetDtr(false));
  EXPECT_FALSE(rig.port->HasResetLine());
  ASSERT_TRUE(rig.port->Purge(PurgeMode::Clear));
  for (std::uint8_t b : Bytes{0xC1, 0xFF}) ASSERT_TRUE(rig.port->WriteByte(b));
  rig.server->Push({0xFF, 0xFF});
  EXPECT_EQ(rig.port->ReadByte(), 0xFF);
  EXPECT_EQ(rig.port->ReadByte(), 0xFF);
  EXPECT_EQ(rig.server->received, (Bytes{0xC1, 0xFF})) << "no negotiation, no doubling";
  EXPECT_TRUE(rig.port->RoundTrip().has_value());
}

// CreateSerialPort reaches the network by the name alone, through the
// system's own sockets.
TEST(NetworkPortTest, PortNamesChooseTheNetwork) {
  const auto port = CreateSerialPort();
  // 99999 is above 65535, so the name is refused as an address before any connection is tried.
  EXPECT_FALSE(port->Open("rfc2217://127.0.0.1:99999"));
  EXPECT_NE(port->FailureReason().find("no TCP port"), std::string::npos) << port->FailureReason();
  // Port 1 on loopback: nothing listens there on a test machine.
  EXPECT_FALSE(port->Open("socket://127.0.0.1:1"));
  EXPECT_NE(port->FailureReason().find("127.0.0.1 port 1"), std::string::npos)
      << port->FailureReason();
  // A connection that cannot be made counts as a port that is not there, the same kind of failure
  // a caller can act on without reading the text.
  EXPECT_EQ(port->FailureKind(), PortFailure::NotFound);
}

}  // namespace
}  // namespace zelvor::platform
