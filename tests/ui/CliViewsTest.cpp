/*
 * Runs whole writes against a simulated board to check the time limit on the handshake, and checks
 * which texts QuietView passes on, first with calls made by hand and then through the engine.
 * DeadlineRun ties a JobRig, a TimedView and a temporary HEX file together. View and engine go by
 * the same FakeEventQueue, so an hour of handshake takes no real time and the recorded times can
 * be compared exactly. The deadline tests call Write, then read the result and the view.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "job/WriteJob.h"
#include "tests/support/EngineRig.h"
#include "ui/cli/views/QuietView.h"

namespace zelvor::cli {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One code frame of four bytes.
const char* const SmallHex = ":0400000001020304F2\n:00000001FF\n";

// Records each status text with the fake clock's time when it was shown.
class TimedView final : public LoaderView {
 public:
  explicit TimedView(const testing::FakeEventQueue& queue) : queue_(queue) {}
  void SetStatusText(const std::string& text) override {
    texts.emplace_back(text, queue_.Now());
    recorded.SetStatusText(text);
  }
  void SetStatusReason(const std::string& reason) override { recorded.SetStatusReason(reason); }
  void SetGaugeMax(std::uint32_t maximum) override { recorded.SetGaugeMax(maximum); }
  void SetGaugeProgress(std::uint32_t position) override { recorded.SetGaugeProgress(position); }
  void SetGaugeColor(GaugeColor color) override { recorded.SetGaugeColor(color); }
  void SetWriteEnabled(bool) override {}
  void SetCloseEnabled(bool) override {}
  void CloseWindow() override {}

  // Gives the time of the first showing. A text that was never shown gives the clock's zero, which
  // is also where FakeEventQueue starts, so ask only for texts known to have been shown.
  Clock::time_point TimeOf(const std::string& text) const {
    for (const auto& [shown, at] : texts) {
      if (shown == text) return at;
    }
    return {};
  }

  testing::FakeLoaderView recorded;
  std::vector<std::pair<std::string, Clock::time_point>> texts;

 private:
  const testing::FakeEventQueue& queue_;
};

// A whole write with a limit on its handshake, on a clock that moves only
// while the engine waits.
struct DeadlineRun {
  // The members' own initialisers have run by the time this body does, so file already has its
  // path. The request keeps pointers into rig, so a DeadlineRun has to stay where it was made;
  // file, which cannot be copied or moved, sees to that.
  DeadlineRun(std::optional<milliseconds> limit, sim::SimFaults faults) : rig(faults) {
    request = rig.Request(file.path());
    request.handshakeTimeout = limit;
  }

  // Cancelled, as the user's Close would, once cancelWhen holds.
  WriteResult Write(std::function<bool()> cancelWhen = {}) {
    // Set before rig.Run, which, when given a cancelWhen, wraps this hook and calls it first, so
    // the condition sees the clock after the jump.
    rig.queue.onDispatch = [this, skipped = false]() mutable {
      // Time that passes before the handshake must not count against it.
      if (!skipped && view.recorded.status == "Scanning HEX File") {
        skipped = true;
        // Thirty seconds is far more than the 1000 ms limit used below, so a limit counted from
        // the start of the write would run out too early.
        rig.queue.now += std::chrono::seconds{30};
      }
    };
    // Moves the request away, so a DeadlineRun is good for one Write.
    return rig.Run(std::move(request), view, std::move(cancelWhen));
  }
  // Means something only after a run that ended in Download Cancelled; otherwise the first time is
  // the clock's zero.
  milliseconds HandshakeLasted() const {
    return std::chrono::duration_cast<milliseconds>(view.TimeOf("Download Cancelled") -
                                                    view.TimeOf(PressReset));
  }

  static constexpr const char* PressReset = "Press Reset on the Zelvor Board";
  testing::JobRig rig;
  TimedView view{rig.queue};
  testing::TempHexFile file{SmallHex};
  WriteRequest request;
};

sim::SimFaults NeverAnswers() {
  sim::SimFaults faults;
  faults.neverAnswer = true;
  return faults;
}

TEST(HandshakeDeadlineTest, PressesCloseOnceTheLimitPassesAfterTheHandshakeText) {
  DeadlineRun run(milliseconds{1000}, NeverAnswers());
  const WriteResult result = run.Write();
  EXPECT_EQ(run.view.recorded.status, "Download Cancelled");
  // The status text is the one a user's Close gives too; the cause and handshakeTimedOut are what
  // tell the expiry apart.
  EXPECT_EQ(result.cause, WriteCause::HandshakeTimedOut);
  EXPECT_EQ(result.handshakeTimedOut, milliseconds{1000});
  EXPECT_EQ(result.text, "Download Cancelled");
  // Noticed at the first pump after the limit, within one handshake attempt.
  EXPECT_GE(run.HandshakeLasted(), milliseconds{1000});
  EXPECT_LE(run.HandshakeLasted(), milliseconds{1000} + BoardByteTimeouts.ForOneByte());
}

TEST(HandshakeDeadlineTest, WithoutALimitTheHandshakeWaitsForClose) {
  DeadlineRun run(std::nullopt, NeverAnswers());
  // The user's Close, an hour into the handshake.
  const WriteResult result = run.Write([&run] {
    // The status is tested first because TimeOf has no entry for the text until the handshake
    // starts, and JobRig::Run already asks once before the write begins.
    return run.view.recorded.status == DeadlineRun::PressReset &&
           run.rig.queue.Now() - run.view.TimeOf(DeadlineRun::PressReset) > std::chrono::hours{1};
  });
  EXPECT_EQ(run.view.recorded.status, "Download Cancelled");
  EXPECT_EQ(result.cause, WriteCause::Cancelled);
  EXPECT_FALSE(result.handshakeTimedOut);
  EXPECT_GT(run.HandshakeLasted(), std::chrono::hours{1});
}

TEST(HandshakeDeadlineTest, AnAnsweringBoardOrAnEarlierCloseIsNoExpiry) {
  DeadlineRun answered(milliseconds{1000}, {});
  EXPECT_EQ(answered.Write().cause, WriteCause::Written);
  EXPECT_EQ(answered.view.recorded.status, "Program Written Successfully");

  // The Close comes at the first pump that sees the handshake text, long before 60 s are up, so
  // the cause has to be the user's.
  DeadlineRun closed(milliseconds{60000}, NeverAnswers());
  const WriteResult result =
      closed.Write([&closed] { return closed.view.recorded.status == DeadlineRun::PressReset; });
  EXPECT_EQ(closed.view.recorded.status, "Download Cancelled");
  EXPECT_EQ(result.cause, WriteCause::Cancelled);
}

TEST(QuietViewTest, PassesOnlyFailuresTheirReasonsTheRequestForResetAndTheOutcome) {
  struct Case {
    bool quiet;
    std::vector<std::string> texts;
    std::vector<std::string> shown;
    std::vector<std::string> reasons;
    std::uint32_t progress;
  } cases[] = {
      {true,
       {"Scanning HEX File", "Press Reset on the Zelvor Board", "Writing Program to Zelvor Board",
        "Program Written Successfully"},
       {"Press Reset on the Zelvor Board", "Program Written Successfully"},
       {},
       0},
      {true,
       {"Scanning HEX File", "Problem Opening Port COM5"},
       {"Problem Opening Port COM5"},
       {"Access is denied."},
       0},
      {false,
       {"Scanning HEX File", "Problem Opening Port COM5"},
       {"Scanning HEX File", "Problem Opening Port COM5"},
       {"Access is denied."},
       40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.back());
    testing::FakeLoaderView inner;
    QuietView quiet(inner, c.quiet);
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      quiet.SetGaugeMax(100);
      // Sent ahead of each text: the quiet cases expect the inner gauge to stay at 0, the other
      // one to reach 40.
      quiet.SetGaugeProgress(40);
      // The engine announces its outcome, the last text of each case.
      if (i + 1 == c.texts.size()) quiet.OutcomeShowing(WriteCause::PortOpen);
      quiet.SetStatusText(c.texts[i]);
      // As the engine tells it, after the handshake's text.
      if (c.texts[i] == "Press Reset on the Zelvor Board")
        quiet.PhaseChanged(WritePhase::Handshake);
      if (c.texts[i] == "Writing Program to Zelvor Board") quiet.PhaseChanged(WritePhase::Code);
    }
    if (!c.reasons.empty()) quiet.SetStatusReason(c.reasons.front());
    EXPECT_EQ(inner.statusTexts, c.shown);
    EXPECT_EQ(inner.reasons, c.reasons);
    EXPECT_EQ(inner.gaugeProgress, c.progress);
  }
}

// A whole quiet write through the engine: the request for Reset is the one
// step it shows, a board that never answers included.
TEST(QuietViewTest, AWholeQuietWriteAsksForResetAndGivesTheOutcome) {
  const struct {
    sim::SimFaults faults;
    std::optional<milliseconds> limit;
    std::vector<std::string> shown;
  } cases[] = {
      {{}, std::nullopt, {"Press Reset on the Zelvor Board", "Program Written Successfully"}},
      {NeverAnswers(),
       milliseconds{500},
       {"Press Reset on the Zelvor Board", "Download Cancelled"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.back());
    DeadlineRun run(c.limit, c.faults);
    testing::FakeLoaderView inner;
    QuietView quiet(inner, true);
    // The quiet view goes in twice, as an observer here and as the view passed to Run below. The
    // request holds only a pointer, so quiet must live until Run returns.
    run.request.observers.push_back(&quiet);
    // Goes round DeadlineRun::Write, which would show the write in run.view and not in quiet.
    run.rig.Run(std::move(run.request), quiet, {});
    EXPECT_EQ(inner.statusTexts, c.shown);
  }
}

}  // namespace
}  // namespace zelvor::cli
