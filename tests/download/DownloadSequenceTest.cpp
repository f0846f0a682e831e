/*
 * Drives complete downloads of HEX files through the engine against a simulated port and board,
 * and checks the texts shown, the bytes sent and the state left behind. Each test has an
 * EngineRig, whose frm is the engine and whose view, queue and line record what it does. Many
 * tests hook the queue's onDispatch to act in the middle of a download: to press Close, change the
 * file or answer in the board's place. The hooks recognise the moment by status text, gauge values
 * or the number of handshake bytes sent, so changing any of those also changes when they act.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "tests/support/EngineRig.h"

namespace zelvor::testing {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// The first record puts 11 22 33 44 at program address 0x10. The second switches the upper address
// to 0x00F0, so the AB of the third lands in EEPROM cell 0x10. The same low address in both
// memories would reveal a mix-up between them.
const std::string Program = ":040010001122334442\n:0200000400F00A\n:01001000AB44\n:00000001FF\n";

// Handshake bytes sent before the first frame.
std::size_t HandshakeAttempts(const EngineRig& rig) {
  // Counting stops at the first different byte, so equal bytes inside later frames do not count.
  // If nothing else was sent, the search ends at end() and the whole of sent is counted; with
  // nothing sent the result is 0.
  const auto& sent = rig.line->sent;
  const auto firstOther =
      std::find_if(sent.begin(), sent.end(), [](std::uint8_t b) { return b != HandshakeByte; });
  return static_cast<std::size_t>(firstOther - sent.begin());
}

bool Event(const EngineRig& rig, const std::string& name) {
  const auto& events = rig.line->events;
  return std::find(events.begin(), events.end(), name) != events.end();
}

TEST(DownloadSequenceTest, SuccessfulDownload) {
  EngineRig rig;
  ASSERT_TRUE(rig.Download(Program));
  EXPECT_EQ(rig.view.statusTexts,
            (Strings{"Scanning HEX File", "Press Reset on the Zelvor Board",
                     "Writing Program to Zelvor Board", "Programming Eeprom Memory",
                     "Program Written Successfully"}));
  // The exact order matters: the settings are read before they are written, the buffers are
  // cleared before the DTR line pulses the reset, and they are cleared again before the handshake
  // so that stale bytes are not taken for an answer.
  EXPECT_EQ(rig.line->events, (Strings{"open", "read-settings", "write-settings", "timeouts",
                                       "purge-all", "dtr0", "dtr1", "dtr0", "purge", "close"}));
  ASSERT_GE(rig.queue.waits.size(), 2u);
  EXPECT_EQ(rig.queue.waits[0], 20ms) << "the reset pulse";
  EXPECT_EQ(rig.queue.waits[1], 20ms);
  EXPECT_EQ(rig.line->settings.baud, 115200u);
  EXPECT_EQ(rig.line->settings.dataBits, 8);
  EXPECT_EQ(rig.line->settings.parity, platform::Parity::None);
  EXPECT_EQ(rig.line->settings.stopBits, platform::StopBits::One);
  EXPECT_EQ(rig.line->timeouts.ForOneByte(), 200ms);
  EXPECT_EQ(rig.view.gaugeColor, clLime);
  // The EEPROM phase counts on a scale of 255, yet the finished gauge must show the end value of
  // the code phase.
  EXPECT_EQ(rig.view.gaugeProgress, VectorCopyAddress + 64);
  EXPECT_TRUE(rig.view.writeEnabled);
  EXPECT_TRUE(rig.frm.mblnDownloadSuccessful);
  EXPECT_FALSE(rig.frm.ComPortOpen());
  EXPECT_FALSE(rig.frm.HexFileOpen());
  // The four program bytes fit in one code frame, while the EEPROM takes 256 frames although the
  // file sets a single cell.
  EXPECT_EQ(rig.line->board.CodeFrames(), 1u);
  EXPECT_EQ(rig.line->board.EepromFrames(), 256u);
  EXPECT_EQ(rig.line->board.ProgramMemory()[0x10], 0x11);
  EXPECT_EQ(rig.line->board.Eeprom()[0x10], 0xAB);
}

TEST(DownloadSequenceTest, PortFailuresReportTheirOwnText) {
  struct Case {
    // A pointer to member picks the one fault switch that a case turns on.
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
    EngineRig rig;
    rig.line->portFaults.*c.fault = true;
    EXPECT_FALSE(rig.Download(Program));
    rig.ExpectEndedWithError(c.text);
    // The port is prepared before the file is scanned, so a port fault must be the only text
    // shown.
    EXPECT_EQ(rig.view.statusTexts, Strings{c.text}) << "no \"Scanning HEX File\"";
    EXPECT_EQ(rig.view.reasons, Strings{"simulated failure"})
        << "the port's reason beside the text";
    // The single wait is the pause after an error; the 20 ms waits of the reset pulse must not
    // appear.
    EXPECT_EQ(rig.queue.waits, std::vector{500ms});
    EXPECT_TRUE(rig.line->sent.empty());

    // Whatever failed, the port was given back and can be opened again.
    rig.line->portFaults = {};
    EXPECT_TRUE(rig.frm.OpenCom("COM5"));
    rig.frm.CloseCom();
  }
}

TEST(DownloadSequenceTest, BadFileTouchesNoBoard) {
  struct Case {
    std::string text;
    const char* status;
    Strings reasons;
  } cases[] = {
      {Program + "\n", "Invalid HEX file length", {}},
      {"0000001FF\n", "Invalid HEX file structure", {}},
      // It would send the jump alone and leave the board without a program.
      {"", "Invalid HEX file length", {"the file is empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EngineRig rig;
    EXPECT_FALSE(rig.Download(c.text));
    rig.ExpectEndedWithError(c.status);
    // The empty file shares its status text with the first case, so only the reason tells the user
    // which it was.
    EXPECT_EQ(rig.view.reasons, c.reasons);
    EXPECT_FALSE(Event(rig, "dtr0")) << "no reset pulse";
    EXPECT_TRUE(rig.line->sent.empty()) << "no byte sent";
  }
}

TEST(DownloadSequenceTest, UnreadableFileIsReportedAndClosesThePort) {
  EngineRig rig;
  // The temporary file is made just for its folder; gone.hex is never written there.
  TempHexFile folder("");
  // Calling StartDownloading directly goes past the file check of the Write action, so the
  // unreadable file is met inside the download.
  EXPECT_FALSE(rig.frm.StartDownloading(folder.folder() / "gone.hex"));
  rig.ExpectEndedWithError("Cannot Read HEX File");
  ASSERT_EQ(rig.view.reasons.size(), 1u) << "the system's reason beside the text";
  // The wording comes from the system and varies, so the test asks only that there is some.
  EXPECT_FALSE(rig.view.reasons[0].empty());
  EXPECT_TRUE(rig.line->sent.empty());
}

TEST(DownloadSequenceTest, FileChangedAfterItWasReadIsWrittenAsRead) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string sameLength = Program;
  // Data byte and checksum change together, AB44 to AC43, so the replacement is a valid file of
  // equal length. Only its content could give it away, as AC in EEPROM cell 0x10.
  sameLength.replace(sameLength.find(":01001000AB44"), 13, ":01001000AC43");
  const Case cases[] = {
      {"written again unchanged", Program},
      {"replaced, same length", sameLength},
      {"shortened", Program.substr(0, Program.size() / 2)},
      {"shortened to its end record", ":00000001FF\n"},
      {"made invalid", "\n" + Program},
      {"removed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig;
    bool changed = false;
    // Between the two passes: both read the one copy taken before.
    rig.queue.onDispatch = [&] {
      // The status marks the moment after the scan and before writing. The flag limits the change
      // to one time, as the hook runs repeatedly while this text stands.
      if (rig.view.status == "Press Reset on the Zelvor Board" && rig.file && !changed) {
        // what is a plain character pointer, so one side has to be a std::string for the texts and
        // not the addresses to be compared.
        if (c.what == std::string("removed")) {
          std::error_code error;
          // The overload with an error code returns false on failure instead of throwing through
          // the engine, and the hook then tries again at the next dispatch.
          changed = std::filesystem::remove(rig.file->path(), error);
        } else {
          std::ofstream out(rig.file->path(), std::ios::binary | std::ios::trunc);
          out << c.text;
          // The flag is set only once the flush has succeeded, so a failed write is not taken for
          // a change.
          changed = static_cast<bool>(out.flush());
        }
      }
    };
    EXPECT_TRUE(rig.Download(Program));
    // Without this the test would pass even if the hook had never touched the file.
    ASSERT_TRUE(changed);
    EXPECT_EQ(rig.view.status, "Program Written Successfully");
    EXPECT_EQ(rig.line->board.ProgramMemory()[0x10], 0x11);
    EXPECT_EQ(rig.line->board.Eeprom()[0x10], 0xAB);
  }
}

TEST(DownloadSequenceTest, WriteActionChecksTheFileFirst) {
  TempHexFile folder("");
  // The three paths are a file that does not exist, a folder and an empty path; none can be read
  // as a file.
  for (const auto& path :
       {folder.folder() / "missing.hex", folder.folder(), std::filesystem::path()}) {
    // Whatever an earlier action left: a success, or an error already shown.
    for (const bool earlierWritten : {true, false}) {
      SCOPED_TRACE(path.string() + (earlierWritten ? " after a success" : " after an error"));
      EngineRig rig;
      // The second text is an invalid file, so that run leaves an error behind. The action under
      // test must still show its own error, although only the first error of an action is
      // displayed.
      EXPECT_EQ(rig.Download(earlierWritten ? Program : "0000001FF\n"), earlierWritten);
      // Forgets the port events of the earlier run, so that the check for an empty list speaks of
      // the second action alone.
      rig.line->events.clear();
      rig.frm.btnWriteClick(path, "COM5");
      rig.ExpectEndedWithError("Cannot Read HEX File");
      EXPECT_FALSE(rig.frm.mblnOKToDownload);
      EXPECT_TRUE(rig.line->events.empty()) << "no port is opened";
    }
  }
}

TEST(DownloadSequenceTest, WriteActionEmptiesImagesAndClosesPortAfterSuccess) {
  EngineRig rig;
  // An earlier action's file put a byte where this one puts none.
  ASSERT_TRUE(rig.Download(":01002000558A\n:00000001FF\n"));
  rig.file = std::make_unique<TempHexFile>(Program);
  rig.frm.btnWriteClick(rig.file->path(), "COM7");
  EXPECT_TRUE(rig.frm.mblnDownloadSuccessful);
  // The port passed to the action must become the engine's own, replacing whatever the earlier
  // download used.
  EXPECT_EQ(rig.frm.BoardPortName, "COM7") << "the port the action was given";
  EXPECT_EQ(rig.frm.mstrHexFile, rig.file->path());
  EXPECT_EQ(rig.view.status, "Program Written Successfully");
  EXPECT_EQ(rig.frm.images.DataBuffer[0x20], EmptyCell);
  EXPECT_EQ(rig.line->board.Eeprom()[0x20], 0xFF);
  EXPECT_FALSE(rig.frm.ComPortOpen());
}

TEST(DownloadSequenceTest, WriteActionSearchesForTheBoardFirst) {
  struct Case {
    const char* name;
    bool fileThere;
    // The port the search finds, or none.
    std::optional<std::string> found;
    // How often the search callback may run: zero if the file check already failed, since the file
    // is checked first.
    int searches;
    const char* status;
    // The engine's port once the action is over.
    const char* boardPort;
  } cases[] = {
      {"found", true, "COM10", 1, "Program Written Successfully", "COM10"},
      {"no board: its own text, and no port is touched", true, std::nullopt, 1,
       "Cannot find the Zelvor Board", ""},
      {"a missing file is reported before any search", false, "COM10", 0, "Cannot Read HEX File",
       "COM1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    rig.file = std::make_unique<TempHexFile>(Program);
    // An earlier action wrote through COM1.
    rig.frm.btnWriteClick(rig.file->path(), "COM1");
    // The COM1 run has to succeed, because the missing-file case expects that port name to
    // survive.
    ASSERT_TRUE(rig.frm.mblnDownloadSuccessful);
    rig.line->events.clear();
    int searches = 0;
    // This form of the action takes a callback that fills in the port name and returns whether a
    // board was found.
    rig.frm.btnWriteClick(c.fileThere ? rig.file->path() : rig.file->folder() / "missing.hex",
                          [&](std::string& port) {
                            ++searches;
                            // Checked inside the callback because the text is replaced as soon as
                            // the action moves on.
                            EXPECT_EQ(rig.view.status, "Searching for Zelvor Serial Port");
                            port = c.found.value_or("");
                            return c.found.has_value();
                          });
    EXPECT_EQ(searches, c.searches);
    // A failed search leaves the port name empty, so the old COM1 is not kept as if it were still
    // valid. A missing file ends the action before the name is touched.
    EXPECT_EQ(rig.frm.BoardPortName, c.boardPort);
    if (c.fileThere && c.found) {
      EXPECT_TRUE(rig.frm.mblnDownloadSuccessful);
      EXPECT_EQ(rig.view.status, c.status);
      continue;
    }
    rig.ExpectEndedWithError(c.status);
    EXPECT_TRUE(rig.line->events.empty());
  }
}

TEST(DownloadSequenceTest, SecondWriteRequestDuringAWriteIsIgnored) {
  EngineRig rig;
  rig.file = std::make_unique<TempHexFile>(Program);
  int nested = 0;
  rig.queue.onDispatch = [&] {
    // The post-increment makes this fire on the fourth dispatch only. The counter has moved on
    // before the nested call starts, so a dispatch from within that call cannot trigger another.
    if (nested++ == 3) rig.frm.btnWriteClick(rig.file->path(), "COM5");
  };
  rig.frm.btnWriteClick(rig.file->path(), "COM5");
  EXPECT_TRUE(rig.frm.mblnDownloadSuccessful);
  // One open and one handshake show that the nested request neither started a second download nor
  // disturbed the running one.
  EXPECT_EQ(std::count(rig.line->events.begin(), rig.line->events.end(), "open"), 1);
  EXPECT_EQ(rig.line->board.Handshakes(), 1u);
}

TEST(DownloadSequenceTest, HandshakeRetriesUntilANonZeroAnswer) {
  EngineRig rig(sim::SimFaults{.neverAnswer = true});
  bool zeroSent = false;
  std::size_t waitsBefore = 0;
  rig.queue.onDispatch = [&] {
    if (rig.view.status != "Press Reset on the Zelvor Board") return;
    // Updated at each dispatch until the first handshake byte goes out, so it ends up as the
    // number of waits made before the handshake.
    if (HandshakeAttempts(rig) == 0) waitsBefore = rig.queue.waits.size();
    if (HandshakeAttempts(rig) == 2 && !zeroSent) {
      rig.line->toHost.push_back(0x00);  // a zero byte is no answer
      zeroSent = true;
    }
    // A new board without faults takes the silent one's place after five attempts, so the sixth is
    // answered. Its counter starts at zero, which is why one handshake is expected below although
    // six bytes were sent.
    if (HandshakeAttempts(rig) == 5) rig.line->board = sim::SimBoard();  // the user pressed Reset
  };
  ASSERT_TRUE(rig.Download(Program)) << rig.view.status;
  EXPECT_EQ(rig.line->board.Handshakes(), 1u);
  EXPECT_EQ(HandshakeAttempts(rig), 6u) << "0xC1 is sent again after every read that gave 0";
  // Each unanswered attempt waits out the rest of the read time-out (here all
  // of it, since the simulated board answers at once) rather than spinning.
  const std::vector<std::chrono::milliseconds> handshakeWaits(
      rig.queue.waits.begin() + static_cast<std::ptrdiff_t>(waitsBefore),
      rig.queue.waits.begin() + static_cast<std::ptrdiff_t>(waitsBefore + 5));
  // The attempt that received the zero byte is among these five, so it too must wait out the full
  // 200 ms.
  EXPECT_EQ(handshakeWaits, std::vector<std::chrono::milliseconds>(5, 200ms));
}

TEST(DownloadSequenceTest, HandshakeAnswerMustBeFollowedByK) {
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
    // The board stays silent so that the bytes placed by the hook are the only answer the engine
    // sees.
    EngineRig rig(sim::SimFaults{.neverAnswer = true});
    bool answered = false;
    rig.queue.onDispatch = [&] {
      // After the first attempt, since the handshake begins by purging the port.
      if (HandshakeAttempts(rig) == 1 && !answered) {
        rig.line->toHost.assign(c.answer.begin(), c.answer.end());
        answered = true;
      }
    };
    const bool ok = rig.Download(Program);
    // The download fails in the accepted case as well, so its return value proves nothing there.
    // The failure at the first code frame shows that the handshake was passed.
    if (c.accepted) {
      // The board itself stays silent, so the first frame fails.
      EXPECT_EQ(rig.view.status, "Download failed at Code address $0040");
    } else {
      EXPECT_FALSE(ok);
      rig.ExpectEndedWithError("Invalid Response from Zelvor Board");
      // Without the K no frame may go out, because the board has not confirmed that it is
      // listening.
      EXPECT_TRUE(rig.Frames().empty());
    }
  }
}

TEST(DownloadSequenceTest, CancelDuringHandshake) {
  EngineRig rig(sim::SimFaults{.neverAnswer = true});
  rig.queue.onDispatch = [&] {
    // The engine's own flag keeps the hook from pressing Close again while the cancelled download
    // winds down.
    if (HandshakeAttempts(rig) == 3 && !rig.frm.mblnCloseButtonPressed) rig.frm.btnCloseClick();
  };
  EXPECT_FALSE(rig.Download(Program));
  rig.ExpectEndedWithError("Download Cancelled");
  EXPECT_TRUE(rig.view.windowClosed);
  // Close came after the third byte, and no fourth may follow it.
  EXPECT_EQ(HandshakeAttempts(rig), 3u);
}

TEST(DownloadSequenceTest, CancelBeforeTheResetPulseIsNotLost) {
  EngineRig rig;
  // Close while the file is checked: the port is closed beneath the
  // download, which then ends without resetting the board.
  rig.PressCloseAfterStatus("Scanning HEX File");
  EXPECT_FALSE(rig.Download(Program));
  rig.ExpectEndedWithError("Download Cancelled");
  EXPECT_FALSE(Event(rig, "dtr0")) << "no reset pulse";
  EXPECT_TRUE(rig.line->sent.empty()) << "no byte sent";
  // The scan had begun when Close was pressed, so the prompt to press Reset must not appear after
  // it.
  EXPECT_EQ(std::count(rig.view.statusTexts.begin(), rig.view.statusTexts.end(),
                       "Press Reset on the Zelvor Board"),
            0);
}

TEST(DownloadSequenceTest, CancelDownloadEndsTheWriteAsCloseDoesWithoutClosingTheWindow) {
  // One cancel falls before the reset pulse and one while frames are being written.
  for (const char* status : {"Scanning HEX File", "Writing Program to Zelvor Board"}) {
    SCOPED_TRACE(status);
    EngineRig rig;
    // The captured flag lives in the stored lambda, and mutable lets it keep its value from one
    // dispatch to the next. It is set before CancelDownload is called, so a dispatch during that
    // call would not cancel twice.
    rig.queue.onDispatch = [&rig, status, cancelled = false]() mutable {
      if (!cancelled && rig.view.status == status) {
        cancelled = true;
        // Write is switched off first, so that finding it on afterwards can only be the work of
        // CancelDownload.
        rig.view.writeEnabled = false;
        rig.frm.CancelDownload();
        EXPECT_TRUE(rig.view.writeEnabled) << "Write is usable at once, as after Close";
      }
    };
    EXPECT_FALSE(rig.Download(Program));
    rig.ExpectEndedWithError("Download Cancelled");
    EXPECT_EQ(rig.frm.Outcome(), WriteCause::Cancelled);
    EXPECT_FALSE(rig.view.windowClosed) << "a window that is closing closes itself";
  }
}

TEST(DownloadSequenceTest, CancelBetweenCellsStopsBeforeTheNextFrame) {
  EngineRig rig;
  // Frames at 0 and 0x100; Close while passing the empty cells between them.
  const std::string text =
      ":0100800055AA\n:0101000066AA\n:0200000400F00A\n:01000000AB54\n:00000001FF\n";
  rig.queue.onDispatch = [&] {
    // The maximum identifies the code phase and 0xF0 lies in the empty stretch between the data at
    // 0x80 and at 0x100, so no frame is under way when Close is pressed.
    if (rig.view.gaugeMax == VectorCopyAddress + 64 && rig.view.gaugeProgress == 0xF0 &&
        !rig.frm.mblnCloseButtonPressed) {
      rig.frm.btnCloseClick();
    }
  };
  EXPECT_FALSE(rig.Download(text));
  rig.ExpectEndedWithError("Download Cancelled");
  // Address 0 gets a frame although the file has no data there. The count is asserted because the
  // next check reads the second frame.
  ASSERT_EQ(rig.Frames().size(), 2u) << "frames at 0 and 0x80 went out, 0x100 did not";
  EXPECT_EQ(FrameAddress(rig.Frames()[1]), 0x80u);
  EXPECT_EQ(std::count(rig.view.statusTexts.begin(), rig.view.statusTexts.end(),
                       "Program Written Successfully"),
            0);
  // The EEPROM phase still shows its text but sends nothing.
  EXPECT_EQ(rig.view.statusTexts.end()[-2], "Programming Eeprom Memory");
}

TEST(DownloadSequenceTest, CancelInsideAFrameFailsThatFrame) {
  struct Case {
    const char* name;
    // Both phases pass the same progress values, so the gauge's maximum is needed to tell which
    // one is running.
    std::uint32_t gaugeMax;
    std::uint32_t progress;
    const char* status;
  } cases[] = {
      {"code frame", VectorCopyAddress + 64, 0x20, "Download failed at Code address $0040"},
      {"EEPROM frame", 255, 0x30, "Download failed at Eeprom address $0030"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    rig.queue.onDispatch = [&] {
      // Close lands in the middle of a frame here, so the outcome is a failed frame and not a
      // plain cancel. The code error names $0040 although the gauge stood at 0x20, while the
      // EEPROM error names the cell the gauge stood at, $0030.
      if (rig.view.gaugeMax == c.gaugeMax && rig.view.gaugeProgress == c.progress &&
          !rig.frm.mblnCloseButtonPressed) {
        rig.frm.btnCloseClick();
      }
    };
    EXPECT_FALSE(rig.Download(Program));
    // The first error stays on the status line; "Download Cancelled" follows unseen.
    rig.ExpectEndedWithError(c.status);
  }
}

TEST(DownloadSequenceTest, OnlyTheFirstErrorOfAWriteActionIsShownAndRecorded) {
  EngineRig rig;
  // A success before: the error below must take it back.
  ASSERT_TRUE(rig.Download(Program));
  // Drops the waits of the successful download, so that the list compared below holds only those
  // of the two errors.
  rig.queue.waits.clear();
  rig.frm.DoError(WriteCause::PortOpen, "first", "its reason");
  // Colour and button are set to the opposite of what an error leaves, so the second DoError has
  // to set them again even though its text is not shown.
  rig.view.gaugeColor = clLime;
  rig.view.writeEnabled = false;
  rig.frm.DoError(WriteCause::Cancelled, "second");
  EXPECT_EQ(rig.view.status, "first");
  ASSERT_TRUE(rig.frm.FirstFailure());
  EXPECT_EQ(rig.frm.FirstFailure()->cause, WriteCause::PortOpen);
  EXPECT_EQ(rig.frm.FirstFailure()->text, "first");
  EXPECT_EQ(rig.frm.FirstFailure()->reason, "its reason");
  // The outcome stays with the first cause; the later cancel must not replace it.
  EXPECT_EQ(rig.frm.Outcome(), WriteCause::PortOpen);
  EXPECT_EQ(rig.view.gaugeColor, clRed);
  EXPECT_TRUE(rig.view.writeEnabled);
  EXPECT_FALSE(rig.frm.mblnDownloadSuccessful);
  // Both errors pause for 500 ms, including the one whose text is suppressed.
  EXPECT_EQ(rig.queue.waits, (std::vector{500ms, 500ms}));

  // The next Write action shows its own first error again.
  rig.frm.btnWriteClick("", "COM5");
  EXPECT_EQ(rig.view.status, "Cannot Read HEX File");
  EXPECT_EQ(rig.frm.Outcome(), WriteCause::FileUnreadable);
}

TEST(DownloadSequenceTest, DelayWaitsForTheTimerWithoutSpinning) {
  EngineRig rig;
  const auto start = rig.queue.Now();
  rig.frm.DelayMs(1);
  EXPECT_FALSE(rig.frm.tmrDelay.Enabled());
  EXPECT_EQ(rig.queue.waits, std::vector{1ms}) << "one blocking wait, no spinning";
  // The time comes from the queue's own clock, so the elapsed time can be compared exactly and
  // without a tolerance.
  EXPECT_EQ(rig.queue.Now() - start, 1ms);
}

}  // namespace
}  // namespace zelvor::testing
