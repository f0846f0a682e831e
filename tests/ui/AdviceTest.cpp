/*
 * Checks the hint lines Advise gives for a WriteResult, and the text SecondsText makes of a time
 * limit. Each case builds a result by hand and pairs it with AdviceSources whose two callbacks
 * return fixed answers, so the expected lines do not depend on the ports and programs of the
 * machine running the test. The result's cause, and for a port that did not open its openFailure,
 * picks the advice, while the sources supply names to fill in. Lines are compared whole and in
 * order, so a change of wording has to be made here too.
 */
#include "ui/cli/Advice.h"

#include <gtest/gtest.h>

#include "job/WriteJob.h"

namespace zelvor::cli {
namespace {

using platform::PortFailure;
using platform::PortHolder;
using Lines = std::vector<std::string>;

// An empty holders list and nullopt are different answers: the first says the scan ran and found
// nobody, the second that the system cannot tell. The default is the empty list, so a case about
// the second has to pass nullopt itself.
AdviceSources Sources(PortsHere here,
                      std::optional<std::vector<PortHolder>> holders = std::vector<PortHolder>{}) {
  AdviceSources sources;
  // Both callbacks keep copies, because they are called after this function's parameters are gone.
  sources.ports = [here] { return here; };
  sources.holders = [holders](const std::string&) { return holders; };
  return sources;
}

// A write that failed so, as far as the advice looks at it.
WriteResult Failure(WriteCause cause, std::string port, PortFailure openFailure = PortFailure::None,
                    std::optional<std::chrono::milliseconds> timedOut = std::nullopt) {
  WriteResult result;
  result.cause = cause;
  result.port = std::move(port);
  result.openFailure = openFailure;
  // The limit that ran out, which the advice quotes: 2500 ms becomes "within 2.5 s" in the
  // expected line.
  result.handshakeTimedOut = timedOut;
  return result;
}

WriteResult OpenFailure(PortFailure kind) {
  return Failure(WriteCause::PortOpen, "/dev/ttyUSB0", kind);
}

TEST(AdviceTest, SaysWhatToDoForEachCause) {
  const PortsHere twoPortsBoardElsewhere{{"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyUSB1"};
  // An empty expected list is a check too: an open failure of kind Other, a cancelled write and a
  // refused frame must give no lines at all.
  struct Case {
    const char* name;
    WriteResult result;
    AdviceSources sources;
    Lines expected;
  } cases[] = {
      {"no permission",
       OpenFailure(PortFailure::AccessDenied),
       Sources({}),
       {"hint: add yourself to the dialout group: sudo usermod -aG dialout $USER (then log in "
        "again)",
        "hint: or install the udev rule that 'zelvor udev-rule' prints"}},
      {"held by programs the scan names",
       OpenFailure(PortFailure::Busy),
       Sources({}, std::vector<PortHolder>{{812, "ModemManager"}, {4711, "minicom"}}),
       {"hint: /dev/ttyUSB0 is held by PID 812 (ModemManager), PID 4711 (minicom): close it "
        "and try again",
        "hint: ModemManager probes every new serial port; 'sudo systemctl stop ModemManager' "
        "stops it"}},
      {"held by a program the scan cannot see",
       OpenFailure(PortFailure::Busy),
       Sources({}, std::vector<PortHolder>{}),
       {"hint: another program has /dev/ttyUSB0 open, none of yours: another user's, or a "
        "service such as ModemManager; close or stop it and try again"}},
      {"held, on a system that cannot tell by whom",
       OpenFailure(PortFailure::Busy),
       Sources({}, std::nullopt),
       {"hint: another program has /dev/ttyUSB0 open (a serial monitor, a terminal program): "
        "close it and try again"}},
      {"no such port, the board elsewhere",
       OpenFailure(PortFailure::NotFound),
       Sources(twoPortsBoardElsewhere),
       {"hint: ports here: /dev/ttyUSB0, /dev/ttyUSB1", "hint: the Zelvor board is on /dev/ttyUSB1",
        "hint: 'zelvor ports' lists the ports with what is attached to them"}},
      {"no such port, no ports at all",
       OpenFailure(PortFailure::NotFound),
       Sources({}),
       {"hint: no serial ports found",
        "hint: 'zelvor ports' lists the ports with what is attached to them"}},
      {"not a serial port",
       OpenFailure(PortFailure::NotASerialPort),
       Sources({}),
       {"hint: /dev/ttyUSB0 is no serial port; 'zelvor ports' lists the serial ports there are"}},
      {"an open failure without a known cause", OpenFailure(PortFailure::Other), Sources({}), {}},
      {"a network port nobody serves",
       Failure(WriteCause::PortOpen, "rfc2217://lab-pi:2217", PortFailure::NotFound),
       Sources(twoPortsBoardElsewhere),
       {"hint: check that a server such as ser2net serves the board's port at that address: "
        "accepter telnet(rfc2217) for rfc2217://, tcp for socket://"}},
      {"board not found",
       Failure(WriteCause::BoardNotFound, ""),
       Sources({}),
       {"hint: check that the board is plugged in with a data cable (a charge-only cable gives "
        "no port); 'zelvor ports' lists what is attached, and --port PORT names the port"}},
      {"no handshake answer",
       Failure(WriteCause::BadHandshake, "COM7"),
       Sources({}),
       {"hint: check that the board on COM7 is a Zelvor board with its bootloader, and press "
        "Reset on the board when \"Press Reset on the Zelvor Board\" shows"}},
      {"no answer within the limit",
       Failure(WriteCause::HandshakeTimedOut, "COM7", PortFailure::None,
               std::chrono::milliseconds{2500}),
       Sources({}),
       {"No answer from the Zelvor Board within 2.5 s",
        "hint: check that the board is powered, that COM7 is its port ('zelvor ports'), and "
        "press Reset on the board when \"Press Reset on the Zelvor Board\" shows"}},
      {"the reset command failed",
       [] {
         // Built in a lambda since Failure has no parameter for the reason, which the advice must
         // repeat unchanged as its first line, ahead of the hint.
         WriteResult result = Failure(WriteCause::ResetCommandFailed, "rfc2217://pi:3001");
         result.reason = "The reset command \"relay 1\" failed: exit status 2";
         return result;
       }(),
       Sources({}),
       {"The reset command \"relay 1\" failed: exit status 2",
        "hint: run the command by hand in a shell, with ZELVOR_PORT=rfc2217://pi:3001, and see "
        "that it resets the board and exits with status 0"}},
      {"cancelled by the user", Failure(WriteCause::Cancelled, "COM7"), Sources({}), {}},
      {"a refused frame", Failure(WriteCause::FrameRefused, "COM7"), Sources({}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Advise(c.result, c.sources), c.expected);
  }
}

// Milliseconds become decimal seconds with trailing zeros dropped and no unneeded point: 10250
// gives 10.25, not 10.250, and 1000 gives 1. Zeros that carry weight stay, so 1 gives 0.001.
TEST(AdviceTest, SecondsAreShownAsGiven) {
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{1000}), "1 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{86400000}), "86400 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{1500}), "1.5 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{1}), "0.001 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{10250}), "10.25 s");
}

}  // namespace
}  // namespace zelvor::cli
