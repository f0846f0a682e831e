/*
 * Runs WriteJob against a simulated board and checks the typed result together with what the view,
 * the serial line and the board recorded. Most tests go through JobRig, which takes a
 * WriteRequest, a view and a condition for cancelling; two use EngineRig instead and run the job
 * on an engine the test holds, to see what the job leaves behind there. The main test is a table
 * of outcomes, and the others cover cancelling, observers, port decorators, the wording for a
 * missing board and the external reset command. In each case the request is filled in completely
 * before it is moved into the run, and the checks follow once the run has returned.
 */
#include "job/WriteJob.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "download/HexInspect.h"
#include "tests/support/EngineRig.h"
#include "tests/support/Examples.h"
#include "tests/support/HeldPort.h"

namespace zelvor {

// gtest prints a cause or a count that differs by name, not as raw bytes.
static void PrintTo(WriteCause cause, std::ostream* out) {
  // The switch has no default, so a compiler that checks enum switches can point out a cause added
  // later without a name here. A value that matches no case leaves the switch and is printed as
  // its number. gtest finds this function by argument-dependent lookup, which is why it stands in
  // zelvor and not in the testing namespace below.
  switch (cause) {
    case WriteCause::Written:
      *out << "Written";
      return;
    case WriteCause::FileUnreadable:
      *out << "FileUnreadable";
      return;
    case WriteCause::FileMalformed:
      *out << "FileMalformed";
      return;
    case WriteCause::PortOpen:
      *out << "PortOpen";
      return;
    case WriteCause::PortSetup:
      *out << "PortSetup";
      return;
    case WriteCause::BoardNotFound:
      *out << "BoardNotFound";
      return;
    case WriteCause::BadHandshake:
      *out << "BadHandshake";
      return;
    case WriteCause::HandshakeTimedOut:
      *out << "HandshakeTimedOut";
      return;
    case WriteCause::ResetCommandFailed:
      *out << "ResetCommandFailed";
      return;
    case WriteCause::FrameRefused:
      *out << "FrameRefused";
      return;
    case WriteCause::TransferFailed:
      *out << "TransferFailed";
      return;
    case WriteCause::Cancelled:
      *out << "Cancelled";
      return;
    case WriteCause::Failed:
      *out << "Failed";
      return;
  }
  *out << "WriteCause " << static_cast<int>(cause);
}

// Code frames come first, as in the braces the tests write: {5, 256} prints as {code 5, eeprom
// 256}.
static void PrintTo(const FrameCounts& counts, std::ostream* out) {
  *out << "{code " << counts.code << ", eeprom " << counts.eeprom << "}";
}

namespace testing {
namespace {

using namespace std::chrono_literals;
using platform::PortFailure;
using Strings = std::vector<std::string>;

// The file a case writes: one of the examples, HEX text of the case's own,
// or a file that is not there.
struct HexFile {
  // The kind decides how value is read: a file name for Example, the HEX text itself for Text, and
  // nothing for Missing.
  enum Kind { Example, Text, Missing } kind = Missing;
  std::string value;
};
HexFile ExampleFile(std::string name) { return {HexFile::Example, std::move(name)}; }
HexFile TextFile(std::string text) { return {HexFile::Text, std::move(text)}; }
HexFile MissingFile() { return {HexFile::Missing, {}}; }

// Where the write's port comes from.
enum class PortFrom {
  // The request names COM5, the simulated board's.
  Request,
  // The request names COM5, held by another program.
  RequestHeld,
  // The search finds the board on COM7.
  SearchFinds,
  // The search finds no board, but one attached without a port.
  SearchFindsNone,
};

// The file as a caller read it beforehand, given to the write: it must send
// those bytes and not read the file again.
enum class GivenRead { None, OfTheFile, OfAnotherFile, TooLarge };

enum class CancelAt { Never, BeforeRun, InHandshake };

// One string serves as what the simulated search reports and as what the result must hand back, so
// the comparisons show that it passes through unchanged.
const std::string PortlessBoard = "a Zelvor board on USB 1-2 has no serial port yet";

// One row of the outcome table. The rows use designated initializers, which C++ requires in the
// order of declaration, so a new field has to go where the rows can name it in turn. The defaults
// describe a write on COM5 that never reached the board: no frames, no reset, no open failure. A
// row names just what differs from that.
struct Case {
  const char* name;
  HexFile file;
  sim::SimFaults faults = {};
  // Pointer to the one flag in PortFaults that the row switches on; null leaves the port working.
  bool sim::PortFaults::*portFault = nullptr;
  PortFrom portFrom = PortFrom::Request;
  std::optional<std::chrono::milliseconds> handshakeTimeout = {};
  GivenRead given = GivenRead::None;
  CancelAt cancel = CancelAt::Never;

  // The fields above set up the write, and those from here on are what it must yield. A row that
  // forgets its cause expects Failed, and so does not pass by accident as Written.
  WriteCause cause = WriteCause::Failed;
  std::string text;
  std::string reason = {};
  std::string port = "COM5";
  FrameCounts sent = {};
  // Differs from sent by the frame that went out whole but was not accepted. With the EEPROM frame
  // at 0x1F refused, frames 0x00 to 0x1F were sent, which is 32, and 31 of them were acknowledged.
  FrameCounts acknowledged = {};
  PortFailure openFailure = PortFailure::None;
  Strings portlessBoards = {};
  std::optional<std::chrono::milliseconds> handshakeTimedOut = {};
  // What the request's portFound was told.
  Strings portsFound = {};
  // The board was reset; when it was not, it saw no byte either.
  bool boardReset = false;
};

// Every way a write can end, as its typed result tells it.
TEST(WriteJobTest, ResultTellsHowTheWriteEnded) {
  // A small valid program: 04 data bytes at address 0010, record type 00, data 11 22 33 44,
  // checksum 42. The bytes before the checksum add up to BE, and BE + 42 = 100, whose low byte is
  // zero as Intel HEX demands. The second line is the end record.
  const std::string code = ":040010001122334442\n:00000001FF\n";
  // The address in a refusal's text is the one after the frame that failed, not the frame's own. A
  // code frame moves it on by 0x40: refused at 0x0000 it reads $0040, unanswered at 0x0040 it
  // reads $0080, cut short at 0x7F38 it reads $7F78. An EEPROM frame moves it on by one, so 0x1F
  // reads $0020. Rows that end before a port is settled expect an empty port, while a malformed
  // file still reports the COM5 of the request.
  const Case cases[] = {
      {.name = "written, code only",
       .file = ExampleFile("blink.hex"),
       .cause = WriteCause::Written,
       .text = "Program Written Successfully",
       .sent = {3, 0},
       .acknowledged = {3, 0},
       .boardReset = true},
      {.name = "written, code and EEPROM",
       .file = ExampleFile("eeprom_config.hex"),
       .cause = WriteCause::Written,
       .text = "Program Written Successfully",
       .sent = {5, 256},
       .acknowledged = {5, 256},
       .boardReset = true},
      {.name = "file missing",
       .file = MissingFile(),
       .cause = WriteCause::FileUnreadable,
       .text = "Cannot Read HEX File",
       .reason = "No such file or directory",
       .port = ""},
      {.name = "an empty line",
       .file = TextFile(":040010001122334442\n\n:00000001FF\n"),
       .cause = WriteCause::FileMalformed,
       .text = "Invalid HEX file length"},
      {.name = "a line without ':'",
       .file = TextFile("040010001122334442\n:00000001FF\n"),
       .cause = WriteCause::FileMalformed,
       .text = "Invalid HEX file structure"},
      {.name = "port held by another program",
       .file = TextFile(code),
       .portFrom = PortFrom::RequestHeld,
       .cause = WriteCause::PortOpen,
       .text = "Problem Opening Port COM5",
       .reason = "in use",
       .openFailure = PortFailure::Busy},
      {.name = "port settings refused",
       .file = TextFile(code),
       .portFault = &sim::PortFaults::writeSettings,
       .cause = WriteCause::PortSetup,
       .text = "Problem Writing COM5 Parameters.",
       .reason = "simulated failure"},
      {.name = "search finds no board",
       .file = TextFile(code),
       .portFrom = PortFrom::SearchFindsNone,
       .cause = WriteCause::BoardNotFound,
       .text = "Cannot find the Zelvor Board",
       .port = "",
       .portlessBoards = {PortlessBoard}},
      {.name = "search finds the board",
       .file = ExampleFile("blink.hex"),
       .portFrom = PortFrom::SearchFinds,
       .cause = WriteCause::Written,
       .text = "Program Written Successfully",
       .port = "COM7",
       .sent = {3, 0},
       .acknowledged = {3, 0},
       .portsFound = {"COM7"},
       .boardReset = true},
      {.name = "handshake answered, then not with K",
       .file = TextFile(code),
       .faults = {.badHandshake = true},
       .cause = WriteCause::BadHandshake,
       .text = "Invalid Response from Zelvor Board",
       .boardReset = true},
      {.name = "no answer within the handshake's limit",
       .file = TextFile(code),
       .faults = {.neverAnswer = true},
       .handshakeTimeout = 1000ms,
       .cause = WriteCause::HandshakeTimedOut,
       .text = "Download Cancelled",
       .handshakeTimedOut = 1000ms,
       .boardReset = true},
      {.name = "first code frame refused",
       .file = ExampleFile("eeprom_config.hex"),
       .faults = {.refuseCodeAt = 0},
       .cause = WriteCause::FrameRefused,
       .text = "Download failed at Code address $0040",
       .sent = {1, 0},
       .acknowledged = {0, 0},
       .boardReset = true},
      {.name = "EEPROM frame refused",
       .file = ExampleFile("eeprom_config.hex"),
       .faults = {.refuseEepromAt = 0x1F},
       .cause = WriteCause::FrameRefused,
       .text = "Download failed at Eeprom address $0020",
       .sent = {5, 32},
       .acknowledged = {5, 31},
       .boardReset = true},
      // The second frame, at 0x0040, goes out whole and is never answered.
      {.name = "board silent after the first frame",
       .file = ExampleFile("blink.hex"),
       .faults = {.silentAfterFrames = 1},
       .cause = WriteCause::FrameRefused,
       .text = "Download failed at Code address $0080",
       .sent = {2, 0},
       .acknowledged = {1, 0},
       .boardReset = true},
      // The third frame, at 0x7F38, is cut short: it counts as neither.
      {.name = "board gone inside a frame",
       .file = ExampleFile("blink.hex"),
       .faults = {.vanishInFrame = 3},
       .cause = WriteCause::FrameRefused,
       .text = "Download failed at Code address $7F78",
       .sent = {2, 0},
       .acknowledged = {2, 0},
       .boardReset = true},
      {.name = "cancelled before it ran",
       .file = ExampleFile("blink.hex"),
       .cancel = CancelAt::BeforeRun,
       .cause = WriteCause::Cancelled,
       .text = "Download Cancelled"},
      {.name = "cancelled during the handshake",
       .file = TextFile(code),
       .faults = {.neverAnswer = true},
       .cancel = CancelAt::InHandshake,
       .cause = WriteCause::Cancelled,
       .text = "Download Cancelled",
       .boardReset = true},
      // The read a caller judged is what the board gets.
      {.name = "the file as it was read beforehand",
       .file = ExampleFile("eeprom_config.hex"),
       .given = GivenRead::OfTheFile,
       .cause = WriteCause::Written,
       .text = "Program Written Successfully",
       .sent = {5, 256},
       .acknowledged = {5, 256},
       .boardReset = true},
      {.name = "the bytes read beforehand, not the file's",
       .file = ExampleFile("eeprom_config.hex"),
       .given = GivenRead::OfAnotherFile,
       .cause = WriteCause::Written,
       .text = "Program Written Successfully",
       .sent = {3, 0},
       .acknowledged = {3, 0},
       .boardReset = true},
      {.name = "a read refused beforehand",
       .file = ExampleFile("eeprom_config.hex"),
       .given = GivenRead::TooLarge,
       .cause = WriteCause::FileUnreadable,
       .text = "Cannot Read HEX File",
       .reason = "the file holds more than 16 bytes, more than any HEX file for this board",
       .port = ""},
      {.name = "an empty file",
       .file = TextFile(""),
       .cause = WriteCause::FileMalformed,
       .text = "Invalid HEX file length",
       .reason = "the file is empty"},
      {.name = "an end record alone: an empty program",
       .file = TextFile(":00000001FF\n"),
       .cause = WriteCause::Written,
       .text = "Program Written Successfully",
       .sent = {1, 0},
       .acknowledged = {1, 0},
       .boardReset = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each row, so the events, sent bytes and frame counts read below belong to
    // this write alone.
    JobRig rig(c.faults);
    // Member access binds tighter than the pointer-to-member operator, so this reads c.portFault
    // first and then sets the flag it selects.
    if (c.portFault != nullptr) rig.line->portFaults.*c.portFault = true;

    // Declared outside the switch so that the temporary file object lives until the row's checks
    // are done; inside a case it would be gone before the write opens the path.
    std::unique_ptr<TempHexFile> temp;
    std::filesystem::path path;
    switch (c.file.kind) {
      case HexFile::Example:
        path = ExamplePath(c.file.value);
        break;
      case HexFile::Text:
        temp = std::make_unique<TempHexFile>(c.file.value);
        path = temp->path();
        break;
      case HexFile::Missing:
        // The temporary file is made just for its folder. The folder exists and the name in it
        // does not, so the failure is about the file itself.
        temp = std::make_unique<TempHexFile>("");
        path = temp->folder() / "missing.hex";
        break;
    }
    WriteRequest request = rig.Request(path);

    // Shared with the port the factory makes, so the value does not depend on how long that port
    // lives.
    const auto lastKind = std::make_shared<PortFailure>(PortFailure::None);
    Strings portsFound;
    switch (c.portFrom) {
      case PortFrom::Request:
        break;
      case PortFrom::RequestHeld:
        request.createPort = [lastKind] { return std::make_unique<HeldPort>(lastKind); };
        break;
      case PortFrom::SearchFinds:
      case PortFrom::SearchFindsNone:
        // Without a port in the request the job has to ask the search, and the port in the result
        // can come from nowhere else.
        request.port.reset();
        request.search = [found = c.portFrom ==
                                  PortFrom::SearchFinds](const std::function<void()>& pump) {
          // Pumps once before answering, as a search that takes time would, so the callback the
          // job passes in is exercised too.
          pump();
          return found ? BoardSearchResult{true, "COM7", {}}
                       : BoardSearchResult{false, "", {PortlessBoard}};
        };
        // Writes into a local of this loop pass by reference, which holds because the run below
        // returns before the pass ends.
        request.portFound = [&portsFound](const std::string& port) { portsFound.push_back(port); };
        break;
    }
    request.handshakeTimeout = c.handshakeTimeout;
    switch (c.given) {
      case GivenRead::None:
        break;
      case GivenRead::OfTheFile:
        request.fileRead = std::make_shared<const HexFileRead>(ReadHexFile(path));
        break;
      case GivenRead::OfAnotherFile:
        // The request still names eeprom_config.hex while the bytes are those of blink.hex. The
        // row expects {3, 0} frames; {5, 256} would mean the file had been read again.
        request.fileRead =
            std::make_shared<const HexFileRead>(ReadHexFile(ExamplePath("blink.hex")));
        break;
      case GivenRead::TooLarge:
        // The limit of 16 bytes is below the size of the example, so the read itself fails. The
        // job must report that failure rather than try the file, which is readable, once more.
        request.fileRead = std::make_shared<const HexFileRead>(ReadHexFile(path, {}, 16));
        break;
    }

    // Left empty, this means the write is not cancelled. For BeforeRun it is true from the first
    // time it is asked, so no byte may reach the board.
    std::function<bool()> cancelWhen;
    if (c.cancel == CancelAt::BeforeRun) cancelWhen = [] { return true; };
    if (c.cancel == CancelAt::InHandshake) {
      // The row's board never answers, so no frame is ever sent and the three bytes can come from
      // the handshake alone. That places the cancel after the reset and inside the handshake.
      cancelWhen = [&rig] { return rig.line->sent.size() >= 3; };
    }
    const WriteResult result = rig.Run(std::move(request), rig.view, cancelWhen);

    EXPECT_EQ(result.cause, c.cause);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.port, c.port);
    EXPECT_EQ(result.framesSent, c.sent);
    EXPECT_EQ(result.framesAcknowledged, c.acknowledged);
    EXPECT_EQ(result.openFailure, c.openFailure);
    EXPECT_EQ(result.portlessBoards, c.portlessBoards);
    EXPECT_EQ(result.handshakeTimedOut, c.handshakeTimedOut);
    EXPECT_EQ(portsFound, c.portsFound);
    // What the board itself says it took.
    EXPECT_EQ(rig.line->board.CodeFrames(), c.acknowledged.code);
    EXPECT_EQ(rig.line->board.EepromFrames(), c.acknowledged.eeprom);
    const auto& events = rig.line->events;
    // The "dtr1" event is how the reset pulse shows on the simulated line. Its presence is
    // compared and not its number, so a row does not depend on how often DTR is raised.
    EXPECT_EQ(std::count(events.begin(), events.end(), "dtr1") != 0, c.boardReset);
    // Without a reset the line must have stayed silent as well. This covers the file errors, the
    // failed opens and the cancel before the run, where a stray byte would mean that the job went
    // on too far.
    if (!c.boardReset) {
      EXPECT_TRUE(rig.line->sent.empty()) << "the board saw no byte";
    }
    EXPECT_FALSE(rig.line->held) << "the port is given back";
  }
}

// Records the phases it is told of.
struct PhaseLog final : WriteObserver {
  void PhaseChanged(WritePhase phase) override { phases.push_back(phase); }
  std::vector<WritePhase> phases;
};

// Two jobs run one after the other on a single engine, the first written and the second without a
// board. Whatever the first left in the engine would show in the second result, for example 3 code
// frames where none were sent.
TEST(WriteJobTest, OnTheCallersEngineEachWriteHasItsResultAndTheEngineIsLeftAsFound) {
  EngineRig rig;
  PhaseLog callers;
  // The engine has one observer slot, and the caller's is in it before the job starts. The checks
  // below want it told during the job and still in place afterwards.
  rig.frm.SetObserver(&callers);
  const std::filesystem::path blink = ExamplePath("blink.hex");

  WriteRequest found;
  found.file = blink;
  found.search = [](const std::function<void()>& pump) {
    pump();
    return BoardSearchResult{true, "COM9", {}};
  };
  PhaseLog requests;
  // The request takes the address of a local, so requests has to outlive the run.
  found.observers = {&requests};
  const WriteResult written = WriteJob(std::move(found)).Run(rig.frm, rig.pump);
  EXPECT_EQ(written.cause, WriteCause::Written);
  EXPECT_EQ(written.text, "Program Written Successfully");
  EXPECT_EQ(written.port, "COM9");
  EXPECT_EQ(written.framesSent, (FrameCounts{3, 0}));
  EXPECT_EQ(written.framesAcknowledged, written.framesSent);
  EXPECT_EQ(rig.view.status, "Program Written Successfully") << "shown in the engine's own view";
  EXPECT_FALSE(callers.phases.empty()) << "the caller's observer is told during the job";
  // Both logs must hold the same phases in the same order: observers from the request are told in
  // addition to the caller's, not in its place.
  EXPECT_EQ(requests.phases, callers.phases);
  EXPECT_EQ(rig.frm.Observer(), &callers);

  // The same engine's next write: the images and flags of the first are gone.
  WriteRequest missing;
  missing.file = blink;
  missing.search = [](const std::function<void()>&) {
    return BoardSearchResult{false, "", {PortlessBoard}};
  };
  const WriteResult none = WriteJob(std::move(missing)).Run(rig.frm, rig.pump);
  EXPECT_EQ(none.cause, WriteCause::BoardNotFound);
  EXPECT_EQ(none.text, "Cannot find the Zelvor Board");
  EXPECT_EQ(none.framesSent, FrameCounts{});
  EXPECT_EQ(WhyNoBoard(none), Strings{PortlessBoard});
  // The observer has to be back after a failed write too, not just after a successful one.
  EXPECT_EQ(rig.frm.Observer(), &callers);
}

TEST(WriteJobTest, OnTheCallersEngineCancelPressesCloseAtOnce) {
  EngineRig rig;
  const std::filesystem::path blink = ExamplePath("blink.hex");
  WriteRequest request;
  request.file = blink;
  request.port = "COM5";
  WriteJob job(std::move(request));
  // The hook runs while the job pumps the engine's queue, so Cancel is called from inside Run, on
  // the same thread. The captured flag lets it press once although the hook is called again, and
  // mutable is needed for the flag to keep its new value between calls.
  rig.queue.onDispatch = [&rig, &job, cancelled = false]() mutable {
    // This status marks the transfer, so the cancel falls among the frames and not in the
    // handshake.
    if (!cancelled && rig.view.status == "Writing Program to Zelvor Board") {
      cancelled = true;
      job.Cancel();
      EXPECT_TRUE(rig.frm.mblnCloseButtonPressed) << "no mailbox to wait for";
    }
  };
  const WriteResult result = job.Run(rig.frm, rig.pump);
  EXPECT_EQ(result.cause, WriteCause::Cancelled);
  // Fewer than three is all that can be said, since the number of frames already out depends on
  // when the hook sees the status.
  EXPECT_LT(result.framesSent.code, 3u) << "blink.hex has three code frames";
  EXPECT_TRUE(rig.view.windowClosed) << "as the Close button does";
}

TEST(WriteJobTest, WhyNoBoardSpeaksOnlyOfAMissingBoard) {
  const std::string other = "a second board on USB 3-1 has no serial port yet";
  // This local Case hides the larger one of the outer namespace. In the last row a portless board
  // is present but the cause is PortOpen, so the cause and not the list must decide whether
  // anything is said.
  struct Case {
    const char* name;
    WriteCause cause;
    Strings portless;
    Strings lines;
    std::string text;
  } cases[] = {
      {"one board without a port",
       WriteCause::BoardNotFound,
       {PortlessBoard},
       {PortlessBoard},
       PortlessBoard},
      {"two, a line each",
       WriteCause::BoardNotFound,
       {PortlessBoard, other},
       {PortlessBoard, other},
       PortlessBoard + "\n" + other},
      {"none seen: the failure says all", WriteCause::BoardNotFound, {}, {}, ""},
      {"another outcome says nothing of them", WriteCause::PortOpen, {PortlessBoard}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteResult result;
    result.cause = c.cause;
    result.portlessBoards = c.portless;
    EXPECT_EQ(WhyNoBoard(result), c.lines);
    // The text is the lines joined by a newline with none at the end, and an empty list gives an
    // empty string.
    EXPECT_EQ(WhyNoBoardText(result), c.text);
  }
}

TEST(WriteJobTest, KeepsWhyTheOpenFailedPastTheEnginesCleanUp) {
  JobRig rig;
  // An end record alone is a valid, empty program, so the write gets past the file and fails at
  // the port.
  const TempHexFile file(":00000001FF\n");
  WriteRequest request = rig.Request(file.path());
  const auto lastKind = std::make_shared<PortFailure>(PortFailure::None);
  request.createPort = [lastKind] { return std::make_unique<HeldPort>(lastKind); };
  const WriteResult result = rig.Run(std::move(request));
  ASSERT_EQ(rig.view.statusTexts, std::vector<std::string>{"Problem Opening Port COM5"});
  EXPECT_EQ(rig.view.reasons, std::vector<std::string>{"in use"});
  EXPECT_EQ(result.cause, WriteCause::PortOpen);
  EXPECT_EQ(result.reason, "in use");
  EXPECT_EQ(result.port, "COM5");
  // The pause after the error cleared the port's errors, which failed anew.
  EXPECT_EQ(*lastKind, PortFailure::Other);
  // The result must keep the reason of the first failure. Reading the port's last error after the
  // clean-up would give Other, the value that lastKind holds by now.
  EXPECT_EQ(result.openFailure, PortFailure::Busy);
}

// Says when it is put around a port and when the write opens it.
class OrderRecorder final : public platform::ForwardingSerialPort {
 public:
  // Keeps a reference to the test's list, which therefore has to outlive the port. The body uses
  // name_ because name has already been moved from.
  OrderRecorder(std::unique_ptr<platform::SerialPort> inner, Strings& order, std::string name)
      : ForwardingSerialPort(std::move(inner)), order_(order), name_(std::move(name)) {
    order_.push_back("wrap " + name_);
  }
  bool Open(const std::string& portName) override {
    // Recorded before the call is passed inward, so an outer decorator's entry comes ahead of an
    // inner one's.
    order_.push_back("open " + name_);
    return inner().Open(portName);
  }

 private:
  Strings& order_;
  std::string name_;
};

TEST(WriteJobTest, DecoratorsWrapThePortInTheOrderGiven) {
  JobRig rig;
  WriteRequest request = rig.Request(ExamplePath("blink.hex"));
  Strings order;
  for (const char* name : {"first", "second"}) {
    // The name is captured by value because the loop variable changes; the list is captured by
    // reference so that both decorators write to the same one.
    request.decorators.push_back([&order, name](std::unique_ptr<platform::SerialPort> port) {
      return std::make_unique<OrderRecorder>(std::move(port), order, name);
    });
  }
  EXPECT_EQ(rig.Run(std::move(request)).cause, WriteCause::Written);
  // Each wraps what the ones before it made, so the last sees a call first.
  EXPECT_EQ(order, (Strings{"wrap first", "wrap second", "open second", "open first"}));
}

// The reset command in the shell each platform runs it with.
struct ShellLines {
  const char* posix;
  const char* windows;
  // Chosen when compiling, so both texts stay in the table while one of them is used on a given
  // platform.
  const char* Line() const {
#ifdef _WIN32
    return windows;
#else
    return posix;
#endif
  }
};

TEST(WriteJobTest, ResetCommandRunsBeforeTheHandshakeAndItsFailureEndsTheWrite) {
  struct ResetCase {
    const char* name;
    ShellLines command;
    WriteCause cause;
    // On POSIX; cmd's own exit statuses differ, and there only the cause counts.
    std::string reason;
  };
  // In the first row the command itself does the checking: it exits with 0 just when ZELVOR_PORT
  // holds COM5, so a missing or wrong variable turns the expected Written into ResetCommandFailed.
  // The other rows separate an exit status of the command's own, the shell's 127 for a command it
  // cannot find, and an end by signal, where $$ makes the shell kill itself.
  const ResetCase cases[] = {
      {"succeeds, and is given the board's port",
       {"test \"$ZELVOR_PORT\" = COM5",
        "if \"%ZELVOR_PORT%\"==\"COM5\" (exit /b 0) else (exit /b 1)"},
       WriteCause::Written,
       ""},
      {"exits with a status of its own",
       {"exit 3", "exit /b 3"},
       WriteCause::ResetCommandFailed,
       "The reset command \"exit 3\" failed: exit status 3"},
      {"not found",
       {"zelvor-no-such-reset-command", "zelvor-no-such-reset-command"},
       WriteCause::ResetCommandFailed,
       "The reset command \"zelvor-no-such-reset-command\" failed: exit status 127 (command not "
       "found)"},
      {"ended by a signal",
       {"kill -9 $$", "exit /b 9"},
       WriteCause::ResetCommandFailed,
       "The reset command \"kill -9 $$\" failed: ended by signal 9"},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    WriteRequest request = rig.Request(ExamplePath("blink.hex"));
    request.resetCommand = c.command.Line();
    const WriteResult result = rig.Run(std::move(request));
    EXPECT_EQ(result.cause, c.cause);
    // The prompt shows whoever presses Reset.
    const auto& texts = rig.view.statusTexts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Press Reset on the Zelvor Board"),
              texts.end());
    const auto& events = rig.line->events;
    EXPECT_NE(std::count(events.begin(), events.end(), "dtr1"), 0) << "the pulse still goes out";
    // The successful row ends here; the checks after this are for a command that failed.
    if (c.cause == WriteCause::Written) {
      EXPECT_EQ(result.framesAcknowledged, (FrameCounts{3, 0}));
      continue;
    }
    // The same text as for a cancelled write, so a caller has to look at the cause and the reason
    // to tell the two apart.
    EXPECT_EQ(result.text, "Download Cancelled");
#ifndef _WIN32
    EXPECT_EQ(result.reason, c.reason);
#endif
    EXPECT_TRUE(rig.line->sent.empty()) << "no handshake byte, no frame";
    EXPECT_EQ(result.framesSent, FrameCounts{});
    EXPECT_FALSE(rig.line->held) << "the port is given back";
  }
}

TEST(WriteJobTest, CloseStopsAResetCommandThatDoesNotEnd) {
  JobRig rig;
  // Used for its folder alone; the program written is the example named in the request.
  const TempHexFile file(":00000001FF\n");
  const auto started = file.folder() / "started";
  // The command creates this file to show that it is running. On POSIX it writes the process id to
  // a .tmp file first and then renames it, so the file appears with the number already inside.
  // Writing to it directly would let the test see it while it is still empty.
  const auto marker = started.string();
  WriteRequest request = rig.Request(ExamplePath("blink.hex"));
#ifdef _WIN32
  // Here ping serves as a long wait: 600 echo requests about a second apart take around ten
  // minutes, far longer than the test should last.
  request.resetCommand = "echo x> \"" + marker + "\" & ping -n 600 127.0.0.1 >NUL";
#else
  // exec keeps the shell's process id, which the file then names.
  request.resetCommand = "echo $$ > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker +
                         "' && exec sleep 600";
#endif
  // Cancels once the marker exists, so the close is sure to meet a running command. An earlier
  // cancel would pass without showing that a command gets stopped.
  const WriteResult result = rig.Run(std::move(request), rig.view,
                                     [&started] { return std::filesystem::exists(started); });
  EXPECT_EQ(result.cause, WriteCause::Cancelled);
  // A command stopped by the close is no failure of the command, so no exit status or signal may
  // turn up as the reason.
  EXPECT_EQ(result.reason, "");
  EXPECT_TRUE(rig.line->sent.empty());
#ifndef _WIN32
  std::ifstream pidFile(started);
  int pid = 0;
  ASSERT_TRUE(pidFile >> pid);
  // Signal 0 delivers nothing and just asks whether the process exists. It still succeeds for a
  // process that has ended but was not waited for, so this check needs the command to be both
  // stopped and reaped by the time Run returns.
  EXPECT_NE(::kill(pid, 0), 0) << "the command is gone";
#endif
}

}  // namespace
}  // namespace testing
}  // namespace zelvor
