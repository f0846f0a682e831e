#include <gtest/gtest.h>

#include <string>

#include "status/cMMServer.h"
#include "tests/status/FakeStatusSystem.h"

namespace zelvor::testing {
namespace {

using platform::MutexWait;
using Bytes = std::vector<std::uint8_t>;

// The block's bytes as UTF-16LE of text and a zero.
Bytes Utf16Le(const std::u16string& text) {
  // Low byte first, so U+20AC becomes AC 20. A text of n units gives 2n + 2 bytes: the ten units
  // of "[loader]on" make 22, the position the tests expect after writing it.
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// A TMMObject of its own, to write at chosen places.
class Block final : public TMMObject {
 public:
  // The mapping is opened during construction, so a test that wants it refused must say so to the
  // fake first. The mutex takes its name from the one given here, "TestBlock" plus "Mutex".
  Block(platform::SharedObjects& system, std::uint32_t size) : TMMObject(system, "TestBlock") {
    OpenMapping(size);
  }
};

class SharedBlockTest : public ::testing::Test {
 protected:
  // Returns a copy, so a later write does not change it. Nothing is checked here: from + count
  // must stay within the bytes the fake holds.
  Bytes Region(std::size_t from, std::size_t count) {
    const Bytes& bytes = system.Bytes("TestBlock");
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
  }
  // Looks at what lies beyond the size the block was opened with, where an overlong write would
  // land. An empty range also counts as intact, so the check tells something only while the fake
  // holds more than size bytes.
  bool GuardIntact(std::uint32_t size) {
    const Bytes& bytes = system.Bytes("TestBlock");
    return std::all_of(bytes.begin() + size, bytes.end(),
                       [](std::uint8_t b) { return b == FakeSharedObjects::GuardByte; });
  }

  FakeSharedObjects system;
};

TEST_F(SharedBlockTest, WritesTextAndTerminatorInsideTheBlock) {
  struct Case {
    const char* name;
    std::vector<std::u16string> writes;  // each from position 0
    // Byte offset behind the last terminator, not a count of characters: "xy" ends at (2 + 1) * 2
    // = 6.
    std::uint32_t position;
    Bytes front;  // the block's first bytes afterwards
  } cases[] = {
      {"a packet", {u"[loader]on"}, 22, Utf16Le(u"[loader]on")},
      {"an empty text", {u""}, 2, {0, 0, 0, 0}},
      {"a short text after a long one keeps the long one's tail",
       {u"abcdef", u"xy"},
       6,
       {'x', 0, 'y', 0, 0, 0, 'd', 0, 'e', 0, 'f', 0, 0, 0}},
      {"non-ASCII units, little-endian", {u"\u00e9\u20ac"}, 6, {0xE9, 0x00, 0xAC, 0x20, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no stored block. The empty text expects zeros in bytes 2 and 3 as
    // well, where the 'l' of the case before would otherwise show.
    system.blocks.clear();
    Block block(system, 512);
    for (const auto& text : c.writes) {
      // Takes the position back to 0 so that texts overwrite each other. Without it "xy" would
      // land at offset 14, behind "abcdef" and its terminator.
      block.Reset();
      block.WriteString(text);
    }
    EXPECT_EQ(block.FilePointer(), c.position);
    EXPECT_EQ(Region(0, c.front.size()), c.front);
    EXPECT_TRUE(GuardIntact(512));
  }
}

TEST_F(SharedBlockTest, LongTextIsCutSoItsTerminatorEndsTheBlock) {
  Block block(system, 512);
  // 300 units and a terminator would need 602 bytes. 512 bytes hold 256 units, so 255 of the text
  // are kept and the last two bytes go to the terminator.
  block.WriteString(std::u16string(300, u'x'));
  EXPECT_EQ(block.FilePointer(), 512u);
  EXPECT_EQ(Region(508, 4), (Bytes{'x', 0, 0, 0})) << "255 units, terminator at 510..511";
  EXPECT_TRUE(GuardIntact(512));
  // At the end of the block nothing fits any more.
  block.WriteString(u"more");
  EXPECT_EQ(block.FilePointer(), 512u);
  EXPECT_TRUE(GuardIntact(512));
}

TEST_F(SharedBlockTest, LessThanTwoBytesOfRoomTakesNothing) {
  // 510 bytes of text and terminator leave one byte of a 511-byte block.
  Block block(system, 511);
  block.WriteString(std::u16string(254, u'y'));
  ASSERT_EQ(block.FilePointer(), 510u);
  // Even an empty text needs two bytes for its terminator. With one byte left nothing is written,
  // not even half a terminator, and the position stays.
  block.WriteString(u"");
  EXPECT_EQ(block.FilePointer(), 510u);
  EXPECT_TRUE(GuardIntact(511));
}

TEST_F(SharedBlockTest, WithoutABlockNothingChanges) {
  // Must be set before the Block is constructed, since its constructor asks for the mapping.
  system.refuseBlock = true;
  Block block(system, 512);
  block.WriteString(u"[loader]on");
  EXPECT_EQ(block.FilePointer(), 0u);
  EXPECT_EQ(block.Size(), 0u);
  EXPECT_TRUE(system.mutexName.empty()) << "no mutex without a block";
  EXPECT_FALSE(block.Lock());
  EXPECT_FALSE(block.Unlock());
}

TEST_F(SharedBlockTest, LockReportsOnlyACleanAcquire) {
  Block block(system, 512);
  EXPECT_EQ(system.mutexName, "TestBlockMutex");
  // One result for each of the four Lock calls below, handed out in this order.
  system.waits = {MutexWait::Acquired, MutexWait::Abandoned, MutexWait::TimedOut,
                  MutexWait::Failed};
  EXPECT_TRUE(block.Lock());
  EXPECT_FALSE(block.Lock());
  // A mutex whose last owner ended without releasing it still passes to the waiter. A caller that
  // goes by Lock's result alone would take it for not owned, so LastWait has to be asked to tell
  // this case from a time-out.
  EXPECT_EQ(block.LastWait(), MutexWait::Abandoned) << "owned, though Lock says false";
  EXPECT_FALSE(block.Lock());
  EXPECT_FALSE(block.Lock());
  EXPECT_TRUE(block.Unlock());
  // The single release comes from Unlock; the Lock calls that returned false gave nothing back on
  // their own.
  EXPECT_EQ(system.releases, 1);
}

class StatusServerTest : public ::testing::Test {
 protected:
  // These lookups use at(), which throws for a name not registered yet, so the tests call them
  // after creating the server.
  std::uint32_t ServerMessage() { return system.messageIds.at(ServerMessageName); }
  std::uint32_t ClientMessage() { return system.messageIds.at(ClientMessageName); }
  // Sends what a client would: the code in wParam and, in lParam, the client's window or the index
  // of the entry it wants. The result tells whether the server handled the message.
  bool Client(std::uintptr_t code, std::intptr_t lParam) {
    return application.Deliver(ClientMessage(), code, lParam);
  }
  // Lets a test note posts.size() first and then compare just what one action posted, leaving out
  // the start broadcast and earlier acceptances. first must not exceed the current number of
  // posts.
  std::vector<FakeSharedObjects::Posted> PostsFrom(std::size_t first) const {
    return {system.posts.begin() + static_cast<std::ptrdiff_t>(first), system.posts.end()};
  }
  Bytes BlockFront(std::size_t count) {
    const Bytes& bytes = system.Bytes(StatusBlockName);
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
  }

  FakeSharedObjects system;
  FakeApplicationWindow application;
  // Declared last and so destroyed first: the server's destructor still unhooks from application
  // and posts its end through system, and both must be alive then.
  std::unique_ptr<TMMServer> server;
};

TEST_F(StatusServerTest, AnnouncesItselfOnceHookedAndItsEndOnceUnhooked) {
  // 99 matches neither of the counts expected below, 1 and 0, so the test fails if no post runs
  // the hook.
  std::size_t hooksAtPost = 99;
  // Installed before the server exists, because the constructor itself makes the first post. It
  // samples the number of hooks at the moment of each post, which shows the order of hooking and
  // announcing.
  system.onPost = [&] { hooksAtPost = application.hooks.size(); };
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  EXPECT_EQ(hooksAtPost, 1u) << "a client answering at once is served";
  EXPECT_EQ(system.posts,
            (std::vector<FakeSharedObjects::Posted>{
                {platform::BroadcastWindow, ServerMessage(), MM_SERVER_STARTED, 0x1234}}));
  EXPECT_EQ(system.mutexName, "SN_TXBOOT_08092009Mutex");
  server.reset();
  EXPECT_EQ(hooksAtPost, 0u);
  EXPECT_EQ(system.posts.back(),
            (FakeSharedObjects::Posted{platform::BroadcastWindow, ServerMessage(),
                                       MM_SERVER_STOPPED, 0}));
}

TEST_F(StatusServerTest, RingStoresAndAnnouncesPackets) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"no client yet");
  // The one post is the start broadcast from the constructor.
  EXPECT_EQ(system.posts.size(), 1u) << "stored, nothing posted";
  EXPECT_EQ(server->ReadPacket(0), u"no client yet");

  ASSERT_TRUE(Client(MM_REGISTER_CLIENT, 0x77));
  ASSERT_TRUE(Client(MM_REGISTER_CLIENT, 0x88));
  ASSERT_TRUE(Client(MM_REGISTER_CLIENT, 0x77));  // twice: kept twice
  EXPECT_EQ(server->Clients(), (std::vector<platform::WindowId>{0x77, 0x88, 0x77}));
  // By now the start broadcast and three acceptances have been posted; they are kept out of the
  // comparison below.
  const std::size_t before = system.posts.size();
  // The fake records the failed post too, so the expected list still has three entries, and the
  // client after the dead one is still served.
  system.deadWindow = 0x88;  // a failed post keeps the window registered
  server->WritePacket(u"[loader]on");
  const auto ready = ServerMessage();
  EXPECT_EQ(PostsFrom(before),
            (std::vector<FakeSharedObjects::Posted>{{0x77, ready, MM_PACKET_READY, 1},
                                                    {0x88, ready, MM_PACKET_READY, 1},
                                                    {0x77, ready, MM_PACKET_READY, 1}}));
  EXPECT_EQ(server->Clients().size(), 3u);

  ASSERT_TRUE(Client(MM_UNREGISTER_CLIENT, 0x77));
  ASSERT_TRUE(Client(MM_UNREGISTER_CLIENT, 0x99));  // unknown: handled, nothing changes
  // Unregistering removes one entry, the first match: {0x77, 0x88, 0x77} becomes {0x88, 0x77}. A
  // window that registered twice must therefore unregister twice.
  EXPECT_EQ(server->Clients(), (std::vector<platform::WindowId>{0x88, 0x77}));

  // Entries 2..511, then the 513th packet overwrites entry 0.
  for (int i = 2; i < 512; ++i) server->WritePacket(u"packet " + std::u16string(1, u'a' + i % 26));
  // Two packets went in before the loop and 510 inside it, which fills all 512 entries. The index,
  // which names the entry written next, has wrapped from 511 to 0.
  EXPECT_EQ(server->BufferIndex(), 0);
  EXPECT_EQ(system.posts.back().lParam, 511);
  server->WritePacket(u"newer");
  EXPECT_EQ(system.posts.back().lParam, 0);
  EXPECT_EQ(server->ReadPacket(0), u"newer");
  // Reading does not wrap as writing does: 512 gives an empty text, not entry 0.
  EXPECT_EQ(server->ReadPacket(512), u"");
  EXPECT_EQ(server->ReadPacket(-1), u"");
}

TEST_F(StatusServerTest, AcceptsRegistrationsAndLeavesOtherMessagesAlone) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  ASSERT_TRUE(Client(MM_REGISTER_CLIENT, 0x55));
  EXPECT_EQ(system.posts.back(),
            (FakeSharedObjects::Posted{0x55, ServerMessage(), MM_CLIENT_ACCEPTED, 0x1234}));
  const std::size_t posts = system.posts.size();
  // A code the server does not know is reported as unhandled, and no client is added although
  // lParam looks like a window.
  EXPECT_FALSE(Client(0, 0x55));
  EXPECT_FALSE(Client(253, 0x55));
  EXPECT_FALSE(application.Deliver(ServerMessage(), MM_SERVER_STARTED, 0x1234))
      << "its own announcement passes through";
  // The code alone is not enough. MM_REGISTER_CLIENT counts only under the client message's id, so
  // here, under the server's, it registers nobody.
  EXPECT_FALSE(application.Deliver(ServerMessage(), MM_REGISTER_CLIENT, 0x55));
  EXPECT_EQ(system.posts.size(), posts);
  EXPECT_EQ(server->Clients().size(), 1u);
}

TEST_F(StatusServerTest, RequestsCopyTheEntryIntoTheBlockUnderTheMutex) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"[loader]on");
  server->WritePacket(u"second");
  struct Case {
    const char* name;
    std::intptr_t index;
    std::vector<MutexWait> waits;
    Bytes front;
    std::uint32_t position;
    std::intptr_t answer;
  } cases[] = {
      {"entry 0", 0, {}, Utf16Le(u"[loader]on"), 22, RequestWritten},
      {"entry 1 over it, at offset 0 again", 1, {}, Utf16Le(u"second"), 14, RequestWritten},
      {"an entry never published", 2, {}, {0, 0, 'e', 0}, 2, RequestWritten},
      {"index 512", 512, {}, {0, 0}, 2, RequestWritten},
      {"index -1", -1, {}, {0, 0}, 2, RequestWritten},
      {"mutex held elsewhere: block untouched", 0, {MutexWait::TimedOut}, {0, 0, 'e', 0}, 0, 0},
      {"no mutex to be had: block untouched", 0, {MutexWait::Failed}, {0, 0, 'e', 0}, 0, 0},
      {"abandoned mutex: ours, so written",
       0,
       {MutexWait::Abandoned},
       Utf16Le(u"[loader]on"),
       22,
       RequestWritten},
  };
  // Each case sees what the ones before it left in the block.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system.waits.assign(c.waits.begin(), c.waits.end());
    const int releases = system.releases;
    EXPECT_TRUE(Client(MM_REQUEST_PACKET, c.index));
    EXPECT_EQ(application.lastResult, c.answer) << "a client that sent it learns whether it was";
    EXPECT_EQ(BlockFront(c.front.size()), c.front);
    EXPECT_EQ(system.releases, releases + 1) << "Unlock follows every request";
    EXPECT_EQ(server->FilePointer(), c.position) << "reset to 0, then behind what was written";
  }
}

// The server runs on the thread that pumps a write's frames: whatever
// another program does with the mutex, a request never waits for it.
TEST_F(StatusServerTest, RequestsNeverWaitForTheMutex) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"[loader]on");
  system.waits = {MutexWait::Acquired, MutexWait::TimedOut, MutexWait::Abandoned, MutexWait::Failed,
                  MutexWait::TimedOut};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Client(MM_REQUEST_PACKET, 0));
    application.RunLater();
  }
  ASSERT_FALSE(system.waitLimits.empty());
  for (const auto limit : system.waitLimits) EXPECT_EQ(limit.count(), 0);
}

TEST_F(StatusServerTest, ARequestKeptOutIsWrittenOnceTheMutexIsFree) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"[loader]on");
  server->WritePacket(u"second");

  // Held elsewhere: nothing written yet, a later try asked for.
  system.waits = {MutexWait::TimedOut, MutexWait::TimedOut};
  ASSERT_TRUE(Client(MM_REQUEST_PACKET, 0));
  EXPECT_EQ(application.lastResult, 0);
  EXPECT_EQ(BlockFront(2), (Bytes{0, 0}));
  ASSERT_TRUE(application.later);
  EXPECT_GT(application.laterDelay.count(), 0);
  // Still held at the first try: another one.
  ASSERT_TRUE(application.RunLater());
  EXPECT_EQ(BlockFront(2), (Bytes{0, 0}));
  // Free at the next: written, and nothing more to try.
  ASSERT_TRUE(application.RunLater());
  EXPECT_EQ(BlockFront(22), Utf16Le(u"[loader]on"));
  EXPECT_FALSE(application.RunLater());

  // A newer request replaces one kept out: the block holds one text, and
  // the older one written late would overwrite the newer.
  system.waits = {MutexWait::TimedOut, MutexWait::TimedOut};
  ASSERT_TRUE(Client(MM_REQUEST_PACKET, 0));
  ASSERT_TRUE(Client(MM_REQUEST_PACKET, 1));
  ASSERT_TRUE(application.RunLater());
  EXPECT_EQ(BlockFront(14), Utf16Le(u"second"));
  EXPECT_FALSE(application.RunLater());

  // No mutex at all will ever be had: nothing to try again.
  system.waits = {MutexWait::Failed};
  ASSERT_TRUE(Client(MM_REQUEST_PACKET, 0));
  EXPECT_FALSE(application.later);
}

TEST_F(StatusServerTest, AMutexHeldForGoodIsGivenUpOn) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  server->WritePacket(u"[loader]on");
  system.waits.assign(1000, MutexWait::TimedOut);
  ASSERT_TRUE(Client(MM_REQUEST_PACKET, 0));
  int tries = 0;
  while (application.RunLater()) ASSERT_LT(++tries, 1000) << "tries for ever";
  EXPECT_GT(tries, 10) << "a short hold is waited out";
  EXPECT_EQ(BlockFront(2), (Bytes{0, 0})) << "never written while held";
}

TEST_F(StatusServerTest, StoppingCancelsATryNotRunYet) {
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  system.waits = {MutexWait::TimedOut};
  ASSERT_TRUE(Client(MM_REQUEST_PACKET, 0));
  ASSERT_TRUE(application.later);
  server.reset();
  EXPECT_FALSE(application.later);
}

TEST_F(StatusServerTest, WithoutABlockTheServerStillRuns) {
  system.refuseBlock = true;
  server = std::make_unique<TMMServer>(application, system, StatusBlockName, StatusBlockSize);
  ASSERT_TRUE(Client(MM_REGISTER_CLIENT, 0x66));
  server->WritePacket(u"[loader]on");
  // Registering and announcing depend on the ring and on posts, not on the block, so they go on as
  // usual.
  EXPECT_EQ(system.posts.back().wParam, MM_PACKET_READY);
  // Still reported as handled, although there is no block to copy the entry into.
  EXPECT_TRUE(Client(MM_REQUEST_PACKET, 0));
  EXPECT_EQ(system.releases, 0) << "no mutex to release";
}

}  // namespace
}  // namespace zelvor::testing
