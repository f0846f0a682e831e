#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "job/WriteJob.h"
#include "tests/support/EngineRig.h"
#include "ui/cli/views/QuietView.h"

namespace zelvor::cli {
namespace {

using std::chrono::milliseconds;

// One code frame of four bytes.
const char* const SmallHex = ":0400000001020304F2\n:00000001FF\n";

sim::SimFaults NeverAnswers() {
  sim::SimFaults faults;
  faults.neverAnswer = true;
  return faults;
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
    testing::JobRig rig(c.faults);
    const testing::TempHexFile file(SmallHex);
    WriteRequest request = rig.Request(file.path());
    request.handshakeTimeout = c.limit;
    testing::FakeLoaderView inner;
    QuietView quiet(inner, true);
    request.observers.push_back(&quiet);
    rig.Run(std::move(request), quiet, {});
    EXPECT_EQ(inner.statusTexts, c.shown);
  }
}

}  // namespace
}  // namespace zelvor::cli
