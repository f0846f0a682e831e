#include "ui/shared/LoaderController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "download/StatusTexts.h"
#include "download/TfrmBootloader.h"
#include "job/BoardSearch.h"
#include "sim/SimSerialPort.h"
#include "tests/support/Examples.h"
#include "tests/support/FakeEventQueue.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakeEventQueue;

// A window as the controller sees it: what it shows, the file box, and the
// message loop, recorded. Write's enabling is carried out as both windows do,
// by telling the controller.
class FakeSurface final : public LoaderSurface {
 public:
  void SetStatusText(const std::string& text) override {
    status = text;
    reason.reset();
  }
  void SetStatusReason(const std::string& text) override { reason = text; }
  void SetGaugeMax(std::uint32_t) override {}
  void SetGaugeProgress(std::uint32_t) override {}
  void SetGaugeColor(GaugeColor) override {}
  void SetWriteEnabled(bool enabled) override {
    writeEnabled = enabled;
    if (controller != nullptr) controller->WriteEnabledChanging(enabled);
  }
  void SetCloseEnabled(bool) override {}
  void CloseWindow() override { ++closes; }
  std::filesystem::path FileBoxText() const override { return fileBox; }
  void ShowFileBoxText(const std::filesystem::path& text) override { fileBox = text; }
  void EndMessageLoop() override { ++loopEnds; }

  LoaderController* controller = nullptr;
  std::string status;
  std::optional<std::string> reason;
  std::filesystem::path fileBox;
  bool writeEnabled = true;
  int closes = 0;
  int loopEnds = 0;
};

std::filesystem::path Example(const char* name) { return testing::ExamplePath(name); }

// blink.hex sends code frames from 0x0000, 0x0040 and 0x7F38.
constexpr std::uint32_t BlinksSecondFrame = 0x40;

// The controller over a fake window, an engine on a clock that moves only
// when it waits, and a search that finds a simulated board on COM5, or none.
struct Rig {
  explicit Rig(std::filesystem::path argument = {}, std::optional<sim::SimFaults> board = {})
      : line(board ? std::make_shared<sim::SimLine>(*board) : nullptr),
        frm(surface, pump,
            [this] {
              ++downloads;
              return std::make_unique<sim::SimSerialPort>(line);
            }),
        controller(surface, frm, pump, std::move(argument),
                   [this](const std::function<void()>& pumpMessages) {
                     ++searches;
                     pumpMessages();
                     if (duringSearch) duringSearch();
                     BoardSearchResult found;
                     found.found = line != nullptr;
                     if (line) found.port = "COM5";
                     if (!line) found.portlessBoards = portlessBoards;
                     return found;
                   }) {
    surface.controller = &controller;
    controller.PublishLoaderOn = [this] { ++loaderOn; };
  }

  FakeEventQueue queue;
  MessagePump pump{queue, [this] { return queue.Now(); }};
  FakeSurface surface;
  std::shared_ptr<sim::SimLine> line;
  TfrmBootloader frm;
  LoaderController controller;
  int searches = 0;
  int downloads = 0;
  int loaderOn = 0;
  std::function<void()> duringSearch;
  std::vector<std::string> portlessBoards;
};

TEST(LoaderControllerTest, FirstDisplayHappensOnceAndStartsAWriteOnlyWithAFile) {
  {
    SCOPED_TRACE("started by hand");
    Rig rig;
    rig.controller.FormActivate();
    EXPECT_EQ(rig.surface.status, status_text::Browse);
    EXPECT_TRUE(rig.surface.fileBox.empty());
    EXPECT_FALSE(rig.controller.StartUpArmed());
    EXPECT_EQ(rig.loaderOn, 2);
    rig.controller.FormActivate();
    EXPECT_EQ(rig.loaderOn, 2) << "once per run, however often activated";
    EXPECT_EQ(rig.searches, 0);
  }
  {
    SCOPED_TRACE("started with a file that is not there");
    const std::filesystem::path missing = Example("no-such-file.hex");
    Rig rig(missing);
    rig.controller.FormActivate();
    EXPECT_EQ(rig.surface.fileBox, missing);
    EXPECT_EQ(rig.frm.mstrHexFile, missing);
    EXPECT_TRUE(rig.controller.StartUpArmed());
    EXPECT_EQ(rig.loaderOn, 2);
    rig.controller.tmrStartUpTimer();
    EXPECT_FALSE(rig.controller.StartUpArmed());
    EXPECT_EQ(rig.surface.status, status_text::CannotReadHexFile);
    EXPECT_EQ(rig.searches, 0) << "a file that cannot be had touches no board";
    EXPECT_EQ(rig.surface.loopEnds, 0) << "the window stays";
    rig.controller.FormActivate();
    EXPECT_FALSE(rig.controller.StartUpArmed());
  }
}

TEST(LoaderControllerTest, AMissingBoardGivesTheBoardsWithoutAPortAsTheReason) {
  const std::string first = "The Zelvor board on USB 1-7 has no serial port yet";
  const std::string second = "The Zelvor board on USB 2-1 has no serial port yet";
  struct Case {
    const char* name;
    std::vector<std::string> portless;
    std::optional<std::string> reason;
  } cases[] = {
      {"none seen", {}, std::nullopt},
      {"one", {first}, first},
      {"two, a line each", {first, second}, first + "\n" + second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.portlessBoards = c.portless;
    rig.controller.FormActivate();
    rig.surface.fileBox = Example("blink.hex");
    rig.controller.btnWriteClick();
    EXPECT_EQ(rig.surface.status, status_text::BoardNotFound);
    EXPECT_EQ(rig.surface.reason, c.reason);
    EXPECT_EQ(rig.downloads, 0);
    EXPECT_TRUE(rig.surface.writeEnabled);
    EXPECT_EQ(rig.surface.loopEnds, 0);
  }
}

TEST(LoaderControllerTest, AfterASuccessTheWindowClosesOnlyWhenTheFileBoxHoldsTheArgumentExactly) {
  const testing::TempHexFile folder("");
  const std::filesystem::path argument = folder.folder() / "blink.hex";
  std::filesystem::copy_file(Example("blink.hex"), argument);
  struct Case {
    const char* name;
    std::filesystem::path argument;
    std::filesystem::path fileBox;
    bool closes;
  };
  // The same file each time, spelt as given or otherwise.
  std::vector<Case> cases = {
      {"the file box as the failed automatic write left it", argument, argument, true},
      {"the same file through ./", argument, argument.parent_path() / "." / argument.filename(),
       false},
      {"started by hand", {}, argument, false},
  };
#ifdef _WIN32
  std::wstring slashes = argument.native();
  std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
  cases.push_back({"forward slashes", argument, slashes, false});
  cases.push_back({"other letter case", argument, folder.folder() / L"BLINK.HEX", false});
#else
  const std::filesystem::path link = folder.folder() / "link.hex";
  std::filesystem::create_symlink(argument, link);
  cases.push_back({"the same file through a link", argument, link, false});
#endif
  sim::SimFaults refusing;
  refusing.refuseCodeAt = BlinksSecondFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.argument, refusing);
    rig.controller.FormActivate();
    if (c.argument.empty()) {
      rig.surface.fileBox = c.fileBox;
      rig.controller.btnWriteClick();
    } else {
      rig.controller.tmrStartUpTimer();
    }
    ASSERT_EQ(rig.line->board.RefusedFrames(), 1u);
    ASSERT_EQ(rig.surface.closes, 0);

    rig.line = std::make_shared<sim::SimLine>();
    rig.surface.fileBox = c.fileBox;
    rig.controller.btnWriteClick();
    EXPECT_EQ(rig.surface.status, status_text::Written);
    EXPECT_EQ(rig.line->board.CodeFrames(), 3u);
    EXPECT_EQ(rig.surface.closes, c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_EQ(rig.queue.waits.back(), std::chrono::milliseconds{CloseAfterWriteMs});
    }
  }
}

TEST(LoaderControllerTest, ACloseRequestDuringAWriteCancelsItAndNothingNewStarts) {
  Rig rig({}, sim::SimFaults{});
  rig.controller.FormActivate();
  rig.surface.fileBox = Example("blink.hex");
  rig.duringSearch = [&rig] {
    rig.surface.writeEnabled = false;
    rig.controller.CloseRequested();
    EXPECT_TRUE(rig.frm.mblnCloseButtonPressed);
    EXPECT_TRUE(rig.surface.writeEnabled);
    EXPECT_EQ(rig.surface.loopEnds, 1);
  };
  rig.controller.btnWriteClick();
  EXPECT_EQ(rig.frm.Outcome(), WriteCause::Cancelled);
  EXPECT_EQ(rig.line->board.CodeFrames(), 0u);
  EXPECT_EQ(rig.surface.closes, 0) << "the window outlives the write that reports into it";
  rig.controller.btnWriteClick();
  rig.controller.tmrStartUpTimer();
  EXPECT_EQ(rig.searches, 1);
}

// Runs a step once, as the failure of the Write action is about to show.
struct OnFailureShowing : WriteObserver {
  void OutcomeShowing(WriteCause cause) override {
    if (cause != WriteCause::Written && step) std::exchange(step, nullptr)();
  }
  std::function<void()> step;
};

TEST(LoaderControllerTest, WriteDuringAWriteIsDroppedUntilItsErrorShowsThenRunsOnceAfter) {
  enum class PressedWhile { Searching, PausingOnTheError };
  struct Case {
    const char* name;
    PressedWhile when;
    int downloads;
  } cases[] = {
      {"while the write searches for the board", PressedWhile::Searching, 1},
      {"while the failed write pauses on its error", PressedWhile::PausingOnTheError, 2},
  };
  sim::SimFaults refusing;
  refusing.refuseCodeAt = BlinksSecondFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig({}, refusing);
    rig.controller.FormActivate();
    rig.surface.fileBox = Example("blink.hex");
    bool pressed = false;
    rig.duringSearch = [&] {
      if (c.when == PressedWhile::Searching && !std::exchange(pressed, true)) {
        rig.controller.btnWriteClick();
      }
    };
    OnFailureShowing failing;
    if (c.when == PressedWhile::PausingOnTheError) {
      failing.step = [&rig] { rig.controller.btnWriteClick(); };
    }
    rig.frm.SetObserver(&failing);
    rig.controller.btnWriteClick();
    EXPECT_EQ(rig.downloads, c.downloads);
    EXPECT_EQ(rig.line->board.RefusedFrames(), static_cast<std::uint32_t>(c.downloads));
    EXPECT_EQ(rig.frm.Outcome(), WriteCause::FrameRefused);
  }
}

}  // namespace
}  // namespace zelvor::ui
