#include <gtest/gtest.h>

#include <algorithm>

#include "download/LinkTiming.h"
#include "download/StatusTexts.h"
#include "tests/support/EngineRig.h"

namespace zelvor::testing {
namespace {

using namespace std::chrono_literals;

const std::string Program = ":040010001122334442\n:00000001FF\n";

TEST(LinkTimingTest, LocalPortsKeepTheBoardsTimeoutsAndNetworkPortsAddThreeRoundTrips) {
  struct Case {
    std::optional<std::chrono::milliseconds> roundTrip;
    std::chrono::milliseconds answer;
    std::chrono::milliseconds staleAnswers;
  } cases[] = {
      {std::nullopt, 200ms, 0ms}, {0ms, 200ms, 200ms},   {1ms, 203ms, 203ms},
      {20ms, 260ms, 260ms},       {200ms, 800ms, 800ms}, {300ms, 1100ms, 1100ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roundTrip ? std::to_string(c.roundTrip->count()) + " ms" : "local");
    const LinkTiming timing = LinkTimingFor(BoardByteTimeouts, c.roundTrip);
    EXPECT_EQ(timing.answer.ForOneByte(), c.answer);
    EXPECT_EQ(timing.answer.perByte, BoardByteTimeouts.perByte);
    EXPECT_EQ(timing.staleAnswers, c.staleAnswers);
  }
  EXPECT_EQ(LinkTimingFor(BoardByteTimeouts, std::nullopt).answer.constant,
            BoardByteTimeouts.constant);
}

// What a network port tells of itself, over the simulated board's port.
struct Remote {
  std::optional<std::chrono::milliseconds> roundTrip;
  bool resetLine = true;
  std::string lost;
  // The first handshake byte reaches the board only with the second, as a
  // late answer would look: the board then answers both.
  bool firstHandshakeLate = false;
  int handshakes = 0;
};

class RemotePort final : public platform::ForwardingSerialPort {
 public:
  RemotePort(std::unique_ptr<platform::SerialPort> inner, Remote& remote)
      : ForwardingSerialPort(std::move(inner)), remote_(remote) {}
  std::optional<std::chrono::milliseconds> RoundTrip() const override { return remote_.roundTrip; }
  bool HasResetLine() const override { return remote_.resetLine; }
  std::string LinkLostReason() const override { return remote_.lost; }
  bool WriteByte(std::uint8_t byte) override {
    if (!remote_.lost.empty()) return false;
    if (byte == HandshakeByte && remote_.firstHandshakeLate && ++remote_.handshakes <= 2) {
      if (remote_.handshakes == 1) return true;
      inner().WriteByte(byte);
    }
    return inner().WriteByte(byte);
  }
  std::optional<std::uint8_t> ReadByte() override {
    if (!remote_.lost.empty()) return std::nullopt;
    return inner().ReadByte();
  }

 private:
  Remote& remote_;
};

struct RemoteRig : EngineRig {
  explicit RemoteRig(sim::SimFaults faults = {}) : EngineRig(faults) {
    createPort = [this] {
      return std::make_unique<RemotePort>(std::make_unique<sim::SimSerialPort>(line), remote);
    };
  }
  Remote remote;
};

TEST(NetworkTimingTest, AnswersAndHandshakeRepeatsWaitForTheRoundTrip) {
  RemoteRig rig(sim::SimFaults{.neverAnswer = true});
  rig.remote.roundTrip = 300ms;
  rig.queue.onDispatch = [&] {
    const auto& sent = rig.line->sent;
    if (std::count(sent.begin(), sent.end(), HandshakeByte) == 3) rig.frm.btnCloseClick();
  };
  EXPECT_FALSE(rig.Download(Program));
  EXPECT_EQ(rig.line->timeouts.ForOneByte(), 1100ms);
  EXPECT_EQ(std::count(rig.queue.waits.begin(), rig.queue.waits.end(), 1100ms), 2)
      << "each handshake byte waits out the longer answer time before the next";
}

TEST(NetworkTimingTest, AnswersToHandshakesAlreadyAnsweredAreDropped) {
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> roundTrip;
    bool written;
  } cases[] = {
      {"network port", 20ms, true},
      // A local port keeps the board's own behaviour, late answers and all.
      {"local port", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteRig rig;
    rig.remote.roundTrip = c.roundTrip;
    rig.remote.firstHandshakeLate = true;
    EXPECT_EQ(rig.Download(Program), c.written) << rig.view.status;
    EXPECT_EQ(rig.line->board.Handshakes(), 2u);
  }
}

TEST(NetworkTimingTest, APortWithoutResetLineSaysSoOnceAndStillAsksForReset) {
  RemoteRig rig;
  rig.remote.roundTrip = 0ms;
  rig.remote.resetLine = false;
  ASSERT_TRUE(rig.Download(Program)) << rig.view.status;
  EXPECT_EQ(rig.view.reasons,
            std::vector<std::string>{std::string(status_text::ResetPulseNotSent)});
  EXPECT_NE(std::find(rig.view.statusTexts.begin(), rig.view.statusTexts.end(),
                      "Press Reset on the Zelvor Board"),
            rig.view.statusTexts.end());
}

TEST(NetworkTimingTest, ALinkLostDuringTheHandshakeEndsItWithTheReason) {
  RemoteRig rig(sim::SimFaults{.neverAnswer = true});
  rig.remote.roundTrip = 0ms;
  int pumps = 0;
  rig.queue.onDispatch = [&] {
    const auto& sent = rig.line->sent;
    if (std::count(sent.begin(), sent.end(), HandshakeByte) == 2) {
      rig.remote.lost = "the server closed the connection";
    }
    // A guard: a handshake that kept going would be cancelled here.
    if (++pumps == 10000) rig.frm.btnCloseClick();
  };
  EXPECT_FALSE(rig.Download(Program));
  rig.ExpectEndedWithError("Invalid Response from Zelvor Board");
  EXPECT_EQ(rig.view.reasons, std::vector<std::string>{"the server closed the connection"});
}

TEST(NetworkTimingTest, ALinkLostInsideAFrameFailsItWithTheReason) {
  RemoteRig rig;
  rig.remote.roundTrip = 0ms;
  rig.queue.onDispatch = [&] {
    if (rig.line->sent.size() == 20) rig.remote.lost = "Connection reset by peer";
  };
  EXPECT_FALSE(rig.Download(Program));
  rig.ExpectEndedWithError("Download failed at Code address $0040");
  EXPECT_EQ(rig.view.reasons, std::vector<std::string>{"Connection reset by peer"});
}

}  // namespace
}  // namespace zelvor::testing
