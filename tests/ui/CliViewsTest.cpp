#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "sim/SimSerialPort.h"
#include "tests/support/FakeEventQueue.h"
#include "tests/support/FakeLoaderView.h"
#include "tests/support/TempHexFile.h"
#include "ui/cli/HandshakeDeadline.h"
#include "ui/cli/QuietView.h"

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

// A write through HandshakeDeadline against an in-process board, on a clock
// that moves only while the engine waits.
struct DeadlineRun {
  DeadlineRun(std::optional<milliseconds> limit, sim::SimFaults faults)
      : line(std::make_shared<sim::SimLine>(faults)),
        deadline(view, pump, limit, [this] { frm.btnCloseClick(); }) {}

  void Write() {
    // Time that passes before the handshake must not count against it.
    queue.now += std::chrono::seconds{30};
    frm.btnWriteClick(file.path(), std::string("COM5"));
  }
  milliseconds HandshakeLasted() const {
    return std::chrono::duration_cast<milliseconds>(view.TimeOf("Download Cancelled") -
                                                    view.TimeOf(std::string(HandshakeText)));
  }

  testing::FakeEventQueue queue;
  MessagePump pump{queue, [this] { return queue.Now(); }};
  TimedView view{queue};
  std::shared_ptr<sim::SimLine> line;
  HandshakeDeadline deadline;
  TfrmBootloader frm{deadline, pump, [this] { return std::make_unique<sim::SimSerialPort>(line); }};
  testing::TempHexFile file{SmallHex};
};

sim::SimFaults NeverAnswers() {
  sim::SimFaults faults;
  faults.neverAnswer = true;
  return faults;
}

TEST(HandshakeDeadlineTest, PressesCloseOnceTheLimitPassesAfterTheHandshakeText) {
  DeadlineRun run(milliseconds{1000}, NeverAnswers());
  run.Write();
  EXPECT_EQ(run.view.recorded.status, "Download Cancelled");
  EXPECT_TRUE(run.deadline.Expired());
  // Noticed at the first pump after the limit, within one handshake attempt.
  EXPECT_GE(run.HandshakeLasted(), milliseconds{1000});
  EXPECT_LE(run.HandshakeLasted(), milliseconds{1000} + BoardByteTimeouts.ForOneByte());
}

TEST(HandshakeDeadlineTest, WithoutALimitTheHandshakeWaitsForClose) {
  DeadlineRun run(std::nullopt, NeverAnswers());
  // The user's Close, an hour into the handshake.
  run.queue.onDispatch = [&run] {
    if (run.view.recorded.status == HandshakeText &&
        run.queue.Now() - run.view.TimeOf(std::string(HandshakeText)) > std::chrono::hours{1}) {
      run.frm.btnCloseClick();
    }
  };
  run.Write();
  EXPECT_EQ(run.view.recorded.status, "Download Cancelled");
  EXPECT_FALSE(run.deadline.Expired());
  EXPECT_GT(run.HandshakeLasted(), std::chrono::hours{1});
}

TEST(HandshakeDeadlineTest, AnAnsweringBoardOrAnEarlierCloseIsNoExpiry) {
  DeadlineRun answered(milliseconds{1000}, {});
  answered.Write();
  EXPECT_EQ(answered.view.recorded.status, "Program Written Successfully");
  EXPECT_FALSE(answered.deadline.Expired());

  DeadlineRun closed(milliseconds{60000}, NeverAnswers());
  closed.queue.onDispatch = [&closed] {
    if (closed.view.recorded.status == HandshakeText) closed.frm.btnCloseClick();
  };
  closed.Write();
  EXPECT_EQ(closed.view.recorded.status, "Download Cancelled");
  EXPECT_FALSE(closed.deadline.Expired());

  // A later write that fails otherwise is no expiry either.
  DeadlineRun again(milliseconds{1000}, NeverAnswers());
  again.Write();
  ASSERT_TRUE(again.deadline.Expired());
  again.frm.btnWriteClick(again.file.path() / "missing.hex", std::string("COM5"));
  EXPECT_EQ(again.view.recorded.status, "Cannot Read HEX File");
  EXPECT_FALSE(again.deadline.Expired());
}

TEST(QuietViewTest, PassesOnlyFailuresTheirReasonsAndTheOutcome) {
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
       {"Program Written Successfully"},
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
    for (const std::string& text : c.texts) {
      quiet.SetGaugeMax(100);
      quiet.SetGaugeProgress(40);
      quiet.SetStatusText(text);
    }
    if (!c.reasons.empty()) quiet.SetStatusReason(c.reasons.front());
    EXPECT_EQ(inner.statusTexts, c.shown);
    EXPECT_EQ(inner.reasons, c.reasons);
    EXPECT_EQ(inner.gaugeProgress, c.progress);
  }
}

}  // namespace
}  // namespace zelvor::cli
