#include <gtest/gtest.h>

#include <vector>

#include "platform/Unicode.h"
#include "status/StatusClient.h"
#include "status/cMMServer.h"
#include "tests/status/FakeStatusSystem.h"

namespace zelvor::testing {
namespace {

constexpr platform::WindowId ClientWindow = 0x4242;

// A client and a server in one process, joined by the fake system: what the
// server posts to the client's window is handed to the client, and what the
// client sends to the server's window reaches the server's hook.
class StatusClientTest : public ::testing::Test {
 protected:
  StatusClientTest() {
    system.onSend = [this](platform::WindowId window, std::uint32_t message, std::uintptr_t w,
                           std::intptr_t l) {
      const bool handled = window == application.Handle() && application.Deliver(message, w, l);
      system.sendAnswer = application.lastResult;
      return handled;
    };
  }

  // Hands the client every message posted to its window since the last call.
  void DeliverToClient() {
    for (; delivered < system.posts.size(); ++delivered) {
      const auto post = system.posts[delivered];
      if (post.window != ClientWindow && post.window != platform::BroadcastWindow) continue;
      platform::WindowMessage message{post.message, post.wParam, post.lParam, 0};
      client.OnMessage(message);
    }
  }
  // The server's window takes what was posted to it or to every window.
  void DeliverToServer() {
    for (; deliveredToServer < system.posts.size(); ++deliveredToServer) {
      const auto post = system.posts[deliveredToServer];
      if (post.window == application.Handle() || post.window == platform::BroadcastWindow) {
        application.Deliver(post.message, post.wParam, post.lParam);
      }
    }
  }

  FakeSharedObjects system;
  FakeApplicationWindow application;
  std::vector<StatusEvent> events;
  StatusClient client{system, [this](const StatusEvent& e) { events.push_back(e); }};
  std::size_t delivered = 0;
  std::size_t deliveredToServer = 0;
};

TEST_F(StatusClientTest, FollowsTheServerFromRegistrationToItsEnd) {
  auto server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"[loader]on");
  server->WritePacket(u"[loader]on");
  delivered = system.posts.size();  // the server's start went out before the client was there
  client.Start(ClientWindow);
  DeliverToServer();
  DeliverToClient();
  ASSERT_TRUE(client.Accepted());
  EXPECT_EQ(server->Clients(), std::vector<platform::WindowId>{ClientWindow});

  // Entries published before the client came are fetched by index.
  events.clear();
  for (std::int32_t index : {0, 1, 2, 512, -1}) EXPECT_TRUE(client.Fetch(index));
  ASSERT_EQ(events.size(), 5u);
  const std::u16string expected[] = {u"[loader]on", u"[loader]on", u"", u"", u""};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i].kind, StatusEvent::Kind::Entry);
    EXPECT_EQ(events[i].text, expected[i]) << i;
  }

  // A packet published now is announced and fetched.
  events.clear();
  server->WritePacket(u"Programming \u00e9");
  DeliverToClient();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, StatusEvent::Kind::Packet);
  EXPECT_EQ(events[0].index, 2);
  EXPECT_EQ(events[0].text, u"Programming \u00e9");

  client.Stop();
  DeliverToServer();
  EXPECT_TRUE(server->Clients().empty()) << "unregistered";
  server.reset();
  DeliverToClient();
  EXPECT_EQ(events.back().kind, StatusEvent::Kind::ServerStopped);
  EXPECT_FALSE(client.Fetch(0)) << "no server left to ask";
}

TEST_F(StatusClientTest, RegistersOnceWhenBroadcastAndStartCross) {
  client.Start(ClientWindow);  // in flight while the server starts
  auto server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  DeliverToServer();  // the broadcast registration reaches the new server
  DeliverToClient();  // its start and its acceptance reach the client
  DeliverToServer();
  DeliverToClient();
  DeliverToServer();
  EXPECT_EQ(server->Clients(), std::vector<platform::WindowId>{ClientWindow});
  const std::size_t before = system.posts.size();
  server->WritePacket(u"once");
  EXPECT_EQ(system.posts.size(), before + 1) << "one announcement per packet";
}

TEST_F(StatusClientTest, RegistersWithAServerThatStartsLater) {
  client.Start(ClientWindow);
  DeliverToClient();
  EXPECT_FALSE(client.Accepted()) << "nobody answered the broadcast";
  auto server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  deliveredToServer = system.posts.size();  // the early broadcast went nowhere
  DeliverToClient();                        // MM_SERVER_STARTED: the client registers with it
  ASSERT_EQ(system.posts.back().wParam, MM_REGISTER_CLIENT);
  DeliverToServer();
  DeliverToClient();
  EXPECT_TRUE(client.Accepted());
  EXPECT_EQ(events.front().kind, StatusEvent::Kind::ServerStarted);
  EXPECT_EQ(events.front().server, application.Handle());
}

// Another program that takes the block's mutex and writes a text of its own
// into the block: what the client reports is the entry or nothing, never
// that text.
TEST_F(StatusClientTest, ATextPlantedUnderTheMutexIsNeverTakenForAnEntry) {
  auto server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"[loader]on");
  client.Start(ClientWindow);
  DeliverToServer();
  DeliverToClient();
  ASSERT_TRUE(client.Accepted());
  auto& bytes = system.Bytes(StatusBlockName);
  const auto plant = [&bytes] {
    const std::u16string planted = u"[loader]fake";
    for (std::size_t i = 0; i <= planted.size(); ++i) {
      const char16_t unit = i < planted.size() ? planted[i] : 0;
      bytes[2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
    }
  };
  struct Case {
    const char* name;
    std::vector<platform::MutexWait> waits;  // the server's tries and the client's reads
    StatusEvent::Fetch fetch;
    std::u16string text;
  } cases[] = {
      {"held through every try", std::vector(200, platform::MutexWait::TimedOut),
       StatusEvent::Fetch::BlockHeld, u""},
      {"held at the server's first try, then free: asked again",
       {platform::MutexWait::TimedOut},
       StatusEvent::Fetch::Fetched,
       u"[loader]on"},
      {"taken between the server's write and the client's read",
       {platform::MutexWait::Acquired, platform::MutexWait::TimedOut},
       StatusEvent::Fetch::BlockHeld,
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plant();
    system.waits.assign(c.waits.begin(), c.waits.end());
    events.clear();
    ASSERT_TRUE(client.Fetch(0)) << "the server answered";
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].fetch, c.fetch);
    EXPECT_EQ(events[0].text, c.text);
  }

  // A packet the server does not answer for is said to be unfetched.
  system.onSend = nullptr;
  events.clear();
  server->WritePacket(u"[loader]on");
  DeliverToClient();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, StatusEvent::Kind::Packet);
  EXPECT_EQ(events[0].fetch, StatusEvent::Fetch::NoAnswer);
  EXPECT_EQ(events[0].text, u"");
}

TEST(Utf8FromUtf16Test, PairsSurrogatesAndReplacesLoneOnes) {
  EXPECT_EQ(platform::Utf8FromUtf16(u"[loader]on"), "[loader]on");
  EXPECT_EQ(platform::Utf8FromUtf16(u"\u00e9\u20ac"), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(platform::Utf8FromUtf16(u"\U0001F50C"), "\xF0\x9F\x94\x8C");
  EXPECT_EQ(platform::Utf8FromUtf16(std::u16string{0xD800, u'a', 0xDC00}),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zelvor::testing
