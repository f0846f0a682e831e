#include "ui/cli/Advice.h"

#include <gtest/gtest.h>

#include "download/MessagePump.h"
#include "download/TfrmBootloader.h"
#include "tests/support/FakeEventQueue.h"
#include "tests/support/FakeLoaderView.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::cli {
namespace {

using platform::PortFailure;
using platform::PortHolder;
using Lines = std::vector<std::string>;

AdviceSources Sources(PortsHere here,
                      std::optional<std::vector<PortHolder>> holders = std::vector<PortHolder>{}) {
  AdviceSources sources;
  sources.ports = [here] { return here; };
  sources.holders = [holders](const std::string&) { return holders; };
  return sources;
}

FailureFacts OpenFailure(PortFailure kind) {
  return {"Problem Opening Port /dev/ttyUSB0", "/dev/ttyUSB0", kind, std::nullopt};
}

TEST(AdviceTest, SaysWhatToDoForEachCause) {
  const PortsHere twoPortsBoardElsewhere{{"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyUSB1"};
  struct Case {
    const char* name;
    FailureFacts facts;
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
      {"board not found",
       {"Cannot find the Zelvor Board", "", PortFailure::None, std::nullopt},
       Sources({}),
       {"hint: check that the board is plugged in with a data cable (a charge-only cable gives "
        "no port); 'zelvor ports' lists what is attached, and --port PORT names the port"}},
      {"no handshake answer",
       {"Invalid Response from Zelvor Board", "COM7", PortFailure::None, std::nullopt},
       Sources({}),
       {"hint: check that the board on COM7 is a Zelvor board with its bootloader, and press "
        "Reset on the board when \"Press Reset on the Zelvor Board\" shows"}},
      {"no answer within the limit",
       {"Download Cancelled", "COM7", PortFailure::None, std::chrono::milliseconds{2500}},
       Sources({}),
       {"No answer from the Zelvor Board within 2.5 s",
        "hint: check that the board is powered, that COM7 is its port ('zelvor ports'), and "
        "press Reset on the board when \"Press Reset on the Zelvor Board\" shows"}},
      {"cancelled by the user",
       {"Download Cancelled", "COM7", PortFailure::None, std::nullopt},
       Sources({}),
       {}},
      {"a refused frame",
       {"Download failed at Code address $0040", "COM7", PortFailure::None, std::nullopt},
       Sources({}),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Advise(c.facts, c.sources), c.expected);
  }
}

TEST(AdviceTest, SecondsAreShownAsGiven) {
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{1000}), "1 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{86400000}), "86400 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{1500}), "1.5 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{1}), "0.001 s");
  EXPECT_EQ(SecondsText(std::chrono::milliseconds{10250}), "10.25 s");
}

// A port another program holds: the open fails for that reason, and every
// later call on the closed port fails for another.
class HeldPort final : public platform::SerialPort {
 public:
  bool Open(const std::string&) override { return Fail("in use", PortFailure::Busy); }
  bool ReadLineSettings() override { return NotOpen(); }
  bool WriteLineSettings(const platform::LineSettings&) override { return NotOpen(); }
  bool SetTimeouts(const platform::ByteTimeouts&) override { return NotOpen(); }
  bool Purge(platform::PurgeMode) override { return NotOpen(); }
  bool SetDtr(bool) override { return NotOpen(); }
  bool ClearErrors() override { return NotOpen(); }
  bool WriteByte(std::uint8_t) override { return NotOpen(); }
  std::optional<std::uint8_t> ReadByte() override {
    NotOpen();
    return std::nullopt;
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
  std::string FailureReason() const override { return reason_; }
  PortFailure FailureKind() const override { return kind_; }

 private:
  bool Fail(std::string reason, PortFailure kind) {
    reason_ = std::move(reason);
    kind_ = kind;
    return false;
  }
  bool NotOpen() { return Fail("the port is not open", PortFailure::Other); }

  std::string reason_;
  PortFailure kind_ = PortFailure::None;
};

TEST(OpenFailureWatchTest, KeepsWhyTheOpenFailedPastTheEnginesCleanUp) {
  testing::FakeEventQueue queue;
  MessagePump pump(queue, [&queue] { return queue.Now(); });
  testing::FakeLoaderView view;
  OpenFailureWatch watch;
  TfrmBootloader frm(view, pump, watch.Watch([] { return std::make_unique<HeldPort>(); }));
  const testing::TempHexFile file(":00000001FF\n");
  frm.btnWriteClick(file.path(), std::string("COM5"));
  ASSERT_EQ(view.statusTexts, std::vector<std::string>{"Problem Opening Port COM5"});
  EXPECT_EQ(view.reasons, std::vector<std::string>{"in use"});
  // The pause after the error cleared the port's errors, which failed anew.
  EXPECT_EQ(frm.hCom->FailureKind(), PortFailure::Other);
  EXPECT_EQ(watch.Failure(), PortFailure::Busy);
}

}  // namespace
}  // namespace zelvor::cli
