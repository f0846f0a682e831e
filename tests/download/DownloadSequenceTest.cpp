#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/support/EngineRig.h"

namespace zelvor::testing {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string Program = ":040010001122334442\n:0200000400F00A\n:01001000AB44\n:00000001FF\n";

class DownloadSequenceTest : public DownloadFixture {
 protected:
  // Handshake bytes sent before the first frame.
  std::size_t HandshakeAttempts() const {
    const auto firstOther = std::find_if(line->sent.begin(), line->sent.end(),
                                         [](std::uint8_t b) { return b != HandshakeByte; });
    return static_cast<std::size_t>(firstOther - line->sent.begin());
  }
  bool Event(const std::string& name) const {
    return std::find(line->events.begin(), line->events.end(), name) != line->events.end();
  }
  void ExpectEndedWithError(const std::string& status) {
    EXPECT_EQ(view.status, status);
    EXPECT_EQ(view.gaugeColor, clRed);
    EXPECT_TRUE(view.writeEnabled);
    EXPECT_TRUE(view.closeEnabled);
    EXPECT_FALSE(frm.mblnDownloadSuccessful);
    EXPECT_FALSE(frm.ComPortOpen());
    EXPECT_FALSE(line->held) << "the port is given back";
    EXPECT_FALSE(frm.HexFileOpen());
  }
};

TEST_F(DownloadSequenceTest, SuccessfulDownload) {
  ASSERT_TRUE(Download(Program));
  EXPECT_EQ(view.statusTexts,
            (Strings{"Scanning HEX File", "Press Reset on the Zelvor Board",
                     "Writing Program to Zelvor Board", "Programming Eeprom Memory",
                     "Program Written Successfully"}));
  EXPECT_EQ(line->events, (Strings{"open", "read-settings", "write-settings", "timeouts",
                                   "purge-all", "dtr0", "dtr1", "dtr0", "purge", "close"}));
  ASSERT_GE(queue.waits.size(), 2u);
  EXPECT_EQ(queue.waits[0], 20ms) << "the reset pulse";
  EXPECT_EQ(queue.waits[1], 20ms);
  EXPECT_EQ(line->settings.baud, 115200u);
  EXPECT_EQ(line->settings.dataBits, 8);
  EXPECT_EQ(line->settings.parity, platform::Parity::None);
  EXPECT_EQ(line->settings.stopBits, platform::StopBits::One);
  EXPECT_EQ(line->timeouts.ForOneByte(), 200ms);
  EXPECT_EQ(view.gaugeColor, clLime);
  EXPECT_EQ(view.gaugeProgress, VectorCopyAddress + 64);
  EXPECT_TRUE(view.writeEnabled);
  EXPECT_TRUE(frm.mblnDownloadSuccessful);
  EXPECT_FALSE(frm.ComPortOpen());
  EXPECT_FALSE(frm.HexFileOpen());
  EXPECT_EQ(line->board.CodeFrames(), 1u);
  EXPECT_EQ(line->board.EepromFrames(), 256u);
  EXPECT_EQ(line->board.ProgramMemory()[0x10], 0x11);
  EXPECT_EQ(line->board.Eeprom()[0x10], 0xAB);
}

TEST_F(DownloadSequenceTest, PortFailuresReportTheirOwnText) {
  struct Case {
    bool sim::PortFaults::*fault;
    const char* text;
  } cases[] = {
      {&sim::PortFaults::open, "Problem Opening Port COM5"},
      {&sim::PortFaults::readSettings, "Problem Reading COM5 Parameters."},
      {&sim::PortFaults::writeSettings, "Problem Writing COM5 Parameters."},
      {&sim::PortFaults::setTimeouts, "Problem Setting COM5 Timeouts."},
      {&sim::PortFaults::purge, "Problem Clearing COM5 Buffers."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    line = std::make_shared<sim::SimLine>();
    line->portFaults.*c.fault = true;
    view.statusTexts.clear();
    view.reasons.clear();
    queue.waits.clear();
    frm.ErrorShown = false;
    EXPECT_FALSE(Download(Program));
    ExpectEndedWithError(c.text);
    EXPECT_EQ(view.statusTexts, Strings{c.text}) << "no \"Scanning HEX File\"";
    EXPECT_EQ(view.reasons, Strings{"simulated failure"}) << "the port's reason beside the text";
    EXPECT_EQ(queue.waits, std::vector{500ms});
    EXPECT_TRUE(line->sent.empty());

    // Whatever failed, the port was given back and can be opened again.
    line->portFaults = {};
    EXPECT_TRUE(frm.OpenCom("COM5"));
    frm.CloseCom();
  }
}

TEST_F(DownloadSequenceTest, BadFileTouchesNoBoard) {
  struct Case {
    std::string text;
    const char* status;
  } cases[] = {
      {Program + "\n", "Invalid HEX file length"},
      {"0000001FF\n", "Invalid HEX file structure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    line = std::make_shared<sim::SimLine>();
    frm.ErrorShown = false;
    EXPECT_FALSE(Download(c.text));
    ExpectEndedWithError(c.status);
    EXPECT_FALSE(Event("dtr0")) << "no reset pulse";
    EXPECT_TRUE(line->sent.empty()) << "no byte sent";
  }
}

TEST_F(DownloadSequenceTest, UnreadableFileIsReportedAndClosesThePort) {
  TempHexFile folder("");
  EXPECT_FALSE(frm.StartDownloading(folder.folder() / "gone.hex"));
  ExpectEndedWithError("Cannot Read HEX File");
  ASSERT_EQ(view.reasons.size(), 1u) << "the system's reason beside the text";
  EXPECT_FALSE(view.reasons[0].empty());
  EXPECT_TRUE(line->sent.empty());
}

TEST_F(DownloadSequenceTest, FileRemovedBetweenTheTwoPasses) {
  // The check pass has read the file; the load pass must open it afresh.
  std::error_code removeError;
  queue.onDispatch = [&] {
    if (view.status == "Press Reset on the Zelvor Board" && file && !removeError) {
      std::filesystem::remove(file->path(), removeError);
    }
  };
  const bool written = Download(Program);
  // Windows refuses to remove a file while the download's reader holds it.
  if (removeError) GTEST_SKIP() << "the file could not be removed: " << removeError.message();
  EXPECT_FALSE(written);
  ExpectEndedWithError("Cannot Read HEX File");
  EXPECT_TRUE(Frames().empty());
}

TEST_F(DownloadSequenceTest, FileChangedBetweenTheTwoPassesReachesNoBoard) {
  struct Case {
    const char* what;
    std::string text;
    bool written;
  };
  std::string sameLength = Program;
  sameLength.replace(sameLength.find(":01001000AB44"), 13, ":01001000AC43");
  const Case cases[] = {
      {"written again unchanged", Program, true},
      {"replaced, same length", sameLength, false},
      {"shortened", Program.substr(0, Program.size() / 2), false},
      {"shortened to its end record", ":00000001FF\n", false},
      {"lengthened", Program + ":00000001FF\n", false},
      {"made invalid", "\n" + Program, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reasons.clear();
    line->sent.clear();
    bool rewritten = false;
    queue.onDispatch = [&] {
      if (view.status == "Press Reset on the Zelvor Board" && file && !rewritten) {
        std::ofstream out(file->path(), std::ios::binary | std::ios::trunc);
        out << c.text;
        rewritten = static_cast<bool>(out.flush());
      }
    };
    const bool written = Download(Program);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(written, c.written);
    if (c.written) {
      EXPECT_EQ(view.status, "Program Written Successfully");
      EXPECT_FALSE(Frames().empty());
      continue;
    }
    ExpectEndedWithError("Cannot Read HEX File");
    EXPECT_EQ(view.reasons, Strings{"the file changed after it was checked"});
    EXPECT_GT(HandshakeAttempts(), 0u) << "the change came after the check pass";
    EXPECT_TRUE(Frames().empty());
  }
}

TEST_F(DownloadSequenceTest, WriteActionChecksTheFileFirst) {
  TempHexFile folder("");
  for (const auto& path :
       {folder.folder() / "missing.hex", folder.folder(), std::filesystem::path()}) {
    SCOPED_TRACE(path.string());
    frm.ErrorShown = true;  // left over from an earlier action
    frm.mblnDownloadSuccessful = true;
    frm.btnWriteClick(path, "COM5");
    ExpectEndedWithError("Cannot Read HEX File");
    EXPECT_FALSE(frm.mblnOKToDownload);
    EXPECT_TRUE(line->events.empty()) << "no port is opened";
  }
}

TEST_F(DownloadSequenceTest, WriteActionEmptiesImagesAndClosesPortAfterSuccess) {
  frm.images.DataBuffer[0x20] = 0x55;
  file = std::make_unique<TempHexFile>(Program);
  frm.btnWriteClick(file->path(), "COM7");
  EXPECT_TRUE(frm.mblnDownloadSuccessful);
  EXPECT_EQ(frm.BoardPortName, "COM7") << "the port the action was given";
  EXPECT_EQ(frm.mstrHexFile, file->path());
  EXPECT_EQ(view.status, "Program Written Successfully");
  EXPECT_EQ(frm.images.DataBuffer[0x20], EmptyCell);
  EXPECT_EQ(line->board.Eeprom()[0x20], 0xFF);
  EXPECT_FALSE(frm.ComPortOpen());
}

TEST_F(DownloadSequenceTest, WriteActionSearchesForTheBoardFirst) {
  file = std::make_unique<TempHexFile>(Program);
  int searches = 0;
  frm.BoardPortName = "COM1";
  frm.btnWriteClick(file->path(), [&](std::string& port) {
    ++searches;
    EXPECT_EQ(view.status, "Searching for Zelvor Serial Port");
    port = "COM10";
    return true;
  });
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(frm.BoardPortName, "COM10");
  EXPECT_TRUE(frm.mblnDownloadSuccessful);

  // No board: its own text, and no port is touched.
  line = std::make_shared<sim::SimLine>();
  frm.btnWriteClick(file->path(), [](std::string& port) {
    port.clear();
    return false;
  });
  ExpectEndedWithError("Cannot find the Zelvor Board");
  EXPECT_TRUE(line->events.empty());

  // A missing file is reported before any search.
  searches = 0;
  frm.btnWriteClick(file->folder() / "missing.hex", [&](std::string&) { return ++searches > 0; });
  ExpectEndedWithError("Cannot Read HEX File");
  EXPECT_EQ(searches, 0);
}

TEST_F(DownloadSequenceTest, SecondWriteRequestDuringAWriteIsIgnored) {
  file = std::make_unique<TempHexFile>(Program);
  int nested = 0;
  queue.onDispatch = [&] {
    if (nested++ == 3) frm.btnWriteClick(file->path(), "COM5");
  };
  frm.btnWriteClick(file->path(), "COM5");
  EXPECT_TRUE(frm.mblnDownloadSuccessful);
  EXPECT_EQ(std::count(line->events.begin(), line->events.end(), "open"), 1);
  EXPECT_EQ(line->board.Handshakes(), 1u);
}

TEST_F(DownloadSequenceTest, HandshakeRetriesUntilANonZeroAnswer) {
  line = std::make_shared<sim::SimLine>(sim::SimFaults{.neverAnswer = true});
  bool zeroSent = false;
  std::size_t waitsBefore = 0;
  queue.onDispatch = [&] {
    if (view.status != "Press Reset on the Zelvor Board") return;
    if (HandshakeAttempts() == 0) waitsBefore = queue.waits.size();
    if (HandshakeAttempts() == 2 && !zeroSent) {
      line->toHost.push_back(0x00);  // a zero byte is no answer
      zeroSent = true;
    }
    if (HandshakeAttempts() == 5) line->board = sim::SimBoard();  // the user pressed Reset
  };
  ASSERT_TRUE(Download(Program)) << view.status;
  EXPECT_EQ(line->board.Handshakes(), 1u);
  EXPECT_EQ(HandshakeAttempts(), 6u) << "0xC1 is sent again after every read that gave 0";
  // Each unanswered attempt waits out the rest of the read time-out (here all
  // of it, since the simulated board answers at once) rather than spinning.
  const std::vector<std::chrono::milliseconds> handshakeWaits(
      queue.waits.begin() + static_cast<std::ptrdiff_t>(waitsBefore),
      queue.waits.begin() + static_cast<std::ptrdiff_t>(waitsBefore + 5));
  EXPECT_EQ(handshakeWaits, std::vector<std::chrono::milliseconds>(5, 200ms));
}

TEST_F(DownloadSequenceTest, HandshakeAnswerMustBeFollowedByK) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> answer;
    bool accepted;
  } cases[] = {
      {"any first byte, then K", {0xFE, 'K'}, true},
      {"then something else", {0x11, 'N'}, false},
      {"then nothing", {0x11}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line = std::make_shared<sim::SimLine>(sim::SimFaults{.neverAnswer = true});
    bool answered = false;
    queue.onDispatch = [&] {
      // After the first attempt, since the handshake begins by purging the port.
      if (HandshakeAttempts() == 1 && !answered) {
        line->toHost.assign(c.answer.begin(), c.answer.end());
        answered = true;
      }
    };
    frm.ErrorShown = false;
    view.status.clear();
    const bool ok = Download(Program);
    if (c.accepted) {
      // The board itself stays silent, so the first frame fails.
      EXPECT_EQ(view.status, "Download failed at Code address $0040");
    } else {
      EXPECT_FALSE(ok);
      ExpectEndedWithError("Invalid Response from Zelvor Board");
      EXPECT_TRUE(Frames().empty());
    }
  }
}

TEST_F(DownloadSequenceTest, CancelDuringHandshake) {
  line = std::make_shared<sim::SimLine>(sim::SimFaults{.neverAnswer = true});
  queue.onDispatch = [&] {
    if (HandshakeAttempts() == 3 && !frm.mblnCloseButtonPressed) frm.btnCloseClick();
  };
  EXPECT_FALSE(Download(Program));
  ExpectEndedWithError("Download Cancelled");
  EXPECT_TRUE(view.windowClosed);
  EXPECT_EQ(HandshakeAttempts(), 3u);
}

TEST_F(DownloadSequenceTest, CancelBeforeTheResetPulseIsNotLost) {
  // Close while the file is checked: the port is closed beneath the
  // download, which then ends without resetting the board.
  PressCloseAfterStatus("Scanning HEX File");
  EXPECT_FALSE(Download(Program));
  ExpectEndedWithError("Download Cancelled");
  EXPECT_FALSE(Event("dtr0")) << "no reset pulse";
  EXPECT_TRUE(line->sent.empty()) << "no byte sent";
  EXPECT_EQ(std::count(view.statusTexts.begin(), view.statusTexts.end(),
                       "Press Reset on the Zelvor Board"),
            0);
}

TEST_F(DownloadSequenceTest, CancelBetweenCellsStopsBeforeTheNextFrame) {
  // Frames at 0 and 0x100; Close while passing the empty cells between them.
  const std::string text =
      ":0100800055AA\n:0101000066AA\n:0200000400F00A\n:01000000AB54\n:00000001FF\n";
  queue.onDispatch = [&] {
    if (view.gaugeMax == VectorCopyAddress + 64 && view.gaugeProgress == 0xF0 &&
        !frm.mblnCloseButtonPressed) {
      frm.btnCloseClick();
    }
  };
  EXPECT_FALSE(Download(text));
  ExpectEndedWithError("Download Cancelled");
  ASSERT_EQ(Frames().size(), 2u) << "frames at 0 and 0x80 went out, 0x100 did not";
  EXPECT_EQ(FrameAddress(Frames()[1]), 0x80u);
  EXPECT_EQ(
      std::count(view.statusTexts.begin(), view.statusTexts.end(), "Program Written Successfully"),
      0);
  // The EEPROM phase still shows its text but sends nothing.
  EXPECT_EQ(view.statusTexts.end()[-2], "Programming Eeprom Memory");
}

TEST_F(DownloadSequenceTest, CancelInsideAFrameFailsThatFrame) {
  struct Case {
    const char* name;
    std::uint32_t gaugeMax;
    std::uint32_t progress;
    const char* status;
  } cases[] = {
      {"code frame", VectorCopyAddress + 64, 0x20, "Download failed at Code address $0040"},
      {"EEPROM frame", 255, 0x30, "Download failed at Eeprom address $0030"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line = std::make_shared<sim::SimLine>();
    frm.ErrorShown = false;
    queue.onDispatch = [&] {
      if (view.gaugeMax == c.gaugeMax && view.gaugeProgress == c.progress &&
          !frm.mblnCloseButtonPressed) {
        frm.btnCloseClick();
      }
    };
    EXPECT_FALSE(Download(Program));
    // The first error stays on the status line; "Download Cancelled" follows unseen.
    ExpectEndedWithError(c.status);
  }
}

TEST_F(DownloadSequenceTest, OnlyTheFirstErrorOfAWriteActionIsShownAndRecorded) {
  frm.DoError(WriteCause::PortOpen, "first", "its reason");
  frm.mblnDownloadSuccessful = true;
  view.gaugeColor = clLime;
  view.writeEnabled = false;
  frm.DoError(WriteCause::Cancelled, "second");
  EXPECT_EQ(view.status, "first");
  ASSERT_TRUE(frm.FirstFailure());
  EXPECT_EQ(frm.FirstFailure()->cause, WriteCause::PortOpen);
  EXPECT_EQ(frm.FirstFailure()->text, "first");
  EXPECT_EQ(frm.FirstFailure()->reason, "its reason");
  EXPECT_EQ(frm.Outcome(), WriteCause::PortOpen);
  EXPECT_EQ(view.gaugeColor, clRed);
  EXPECT_TRUE(view.writeEnabled);
  EXPECT_FALSE(frm.mblnDownloadSuccessful);
  EXPECT_EQ(queue.waits, (std::vector{500ms, 500ms}));

  // The next Write action shows its own first error again.
  frm.btnWriteClick("", "COM5");
  EXPECT_EQ(view.status, "Cannot Read HEX File");
  EXPECT_EQ(frm.Outcome(), WriteCause::FileUnreadable);
}

TEST_F(DownloadSequenceTest, DelayWaitsForTheTimerWithoutSpinning) {
  const auto start = queue.Now();
  frm.DelayMs(1);
  EXPECT_FALSE(frm.tmrDelay.Enabled());
  EXPECT_EQ(queue.waits, std::vector{1ms}) << "one blocking wait, no spinning";
  EXPECT_EQ(queue.Now() - start, 1ms);
}

}  // namespace
}  // namespace zelvor::testing
