// The serial link on real COM ports: two ports joined by a null-modem cable,
// named in ZELVOR_NULL_MODEM ("COMa,COMb"). Under ctest, null_modem.py makes
// them from two pseudo-terminals left in cooked mode, which mangles 0x0A,
// 0x0D, 0x11 and 0x13 and echoes unless the link's settings make it raw.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/TfrmBootloader.h"
#include "platform/SerialPort.h"
#include "tests/support/EngineRig.h"

namespace zelvor::platform {
namespace {

const auto ByteTimeout = BoardByteTimeouts.ForOneByte();

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* ports = std::getenv("ZELVOR_NULL_MODEM");
    if (ports != nullptr) {
      std::istringstream list(ports);
      std::getline(list, nameA_, ',');
      std::getline(list, nameB_, ',');
    }
    if (nameB_.empty()) GTEST_SKIP() << "ZELVOR_NULL_MODEM names no pair of COM ports";
  }

  // Opened and set up as OpenCom does it.
  std::unique_ptr<SerialPort> OpenConfigured(const std::string& name) {
    auto port = CreateSerialPort();
    EXPECT_TRUE(port->Open(name)) << name;
    EXPECT_TRUE(port->ReadLineSettings());
    EXPECT_TRUE(port->WriteLineSettings(BoardLineSettings));
    EXPECT_TRUE(port->SetTimeouts(BoardByteTimeouts));
    EXPECT_TRUE(port->Purge(PurgeMode::AbortAndClear));
    return port;
  }

  // Reads until a read times out.
  static std::vector<std::uint8_t> ReadAll(SerialPort& port) {
    std::vector<std::uint8_t> got;
    while (const auto byte = port.ReadByte()) got.push_back(*byte);
    return got;
  }

  // Until COUNT bytes wait in the driver; false if they never come.
  static bool WaitForBytes(SerialPort& port, std::size_t count) {
    for (int look = 0; look < 6000; ++look) {
      const auto waiting = port.BytesWaiting();
      if (!waiting) return false;
      if (*waiting >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string nameA_;
  std::string nameB_;
};

std::vector<std::uint8_t> AllByteValues() {
  // The line-discipline bytes first, where a cooked line would trip on them.
  std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0x0D, 0x11, 0x13, 0x0D, 0x0A, 0x03, 0x1A, 0x7F};
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

TEST_F(ComPortTest, EveryByteValuePassesUnchangedBothWays) {
  auto a = OpenConfigured(nameA_);
  auto b = OpenConfigured(nameB_);
  const auto bytes = AllByteValues();

  for (std::uint8_t byte : bytes) ASSERT_TRUE(a->WriteByte(byte));
  EXPECT_EQ(ReadAll(*b), bytes) << nameA_ << " to " << nameB_;
  for (std::uint8_t byte : bytes) ASSERT_TRUE(b->WriteByte(byte));
  EXPECT_EQ(ReadAll(*a), bytes) << nameB_ << " to " << nameA_;

  EXPECT_TRUE(ReadAll(*a).empty()) << "nothing is echoed";
  EXPECT_TRUE(ReadAll(*b).empty()) << "nothing is echoed";
}

TEST_F(ComPortTest, ReadGivesUpAfterAboutTheByteTimeout) {
  auto a = OpenConfigured(nameA_);
  auto b = OpenConfigured(nameB_);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = Clock::now();
    EXPECT_FALSE(a->ReadByte().has_value());
    const auto waited = Clock::now() - start;
    // Against the performance counter a time-out may end up to one system
    // tick early; a missing or much longer time-out is the fault looked for.
    EXPECT_GE(waited, ByteTimeout - 16ms);
  }
  ASSERT_TRUE(b->WriteByte('K'));
  EXPECT_EQ(a->ReadByte(), std::optional<std::uint8_t>('K')) << "still reads after time-outs";
}

TEST_F(ComPortTest, PurgeDiscardsWhatCameIn) {
  for (const PurgeMode mode : {PurgeMode::AbortAndClear, PurgeMode::Clear}) {
    SCOPED_TRACE(mode == PurgeMode::Clear ? "Clear" : "AbortAndClear");
    auto a = OpenConfigured(nameA_);
    auto b = OpenConfigured(nameB_);
    for (std::uint8_t byte : {0x55, 0x4B, 0x4B}) ASSERT_TRUE(b->WriteByte(byte));
    ASSERT_EQ(a->ReadByte(), std::optional<std::uint8_t>(0x55));
    // The rest must have crossed the cable, or the purge proves nothing.
    ASSERT_TRUE(WaitForBytes(*a, 2));
    EXPECT_TRUE(a->Purge(mode));
    EXPECT_EQ(a->BytesWaiting(), std::optional<std::size_t>(0));
    EXPECT_TRUE(ReadAll(*a).empty());
  }
}

TEST_F(ComPortTest, NamesAreTakenWholeAndInAnyCase) {
  auto b = OpenConfigured(nameB_);
  std::string lower = nameA_;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  {
    auto a = OpenConfigured(lower);
    ASSERT_TRUE(a->IsOpen());
    ASSERT_TRUE(a->WriteByte(0x5A));
    EXPECT_EQ(b->ReadByte(), std::optional<std::uint8_t>(0x5A));
  }
  // Neither cut short at an embedded NUL nor matched by its beginning.
  for (const std::string& name : {nameA_ + std::string(1, '\0') + "X", nameA_ + "0"}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_FALSE(CreateSerialPort()->Open(name));
  }
}

class ComPortLinkTest : public ComPortTest {
 protected:
  testing::EngineRig rig{CreateSerialPort};
};

TEST_F(ComPortLinkTest, OpenComConfiguresTheLineForTheBoard) {
  ASSERT_TRUE(rig.frm.OpenCom(nameA_));
  EXPECT_TRUE(rig.frm.ComPortOpen());
  EXPECT_TRUE(rig.view.statusTexts.empty()) << "nothing to report";
  auto b = OpenConfigured(nameB_);
  for (std::uint8_t byte : {0xC1, 0x0D, 0x11}) EXPECT_TRUE(rig.frm.WriteByte(byte));
  EXPECT_EQ(ReadAll(*b), (std::vector<std::uint8_t>{0xC1, 0x0D, 0x11}));
  for (std::uint8_t byte : {0x13, 0x0A, 0x4B}) ASSERT_TRUE(b->WriteByte(byte));
  EXPECT_EQ(rig.frm.ReadByte(), 0x13);
  EXPECT_EQ(rig.frm.ReadByte(), 0x0A);
  EXPECT_EQ(rig.frm.ReadByte(), 0x4B);
  EXPECT_EQ(rig.frm.ReadByte(), 0) << "a time-out reads as 0";
  rig.frm.CloseCom();
}

TEST_F(ComPortLinkTest, ClosedPortFailsAtOnceAndSendsNothing) {
  ASSERT_TRUE(rig.frm.OpenCom(nameA_));
  auto b = OpenConfigured(nameB_);
  // Were a closed port to wait out its time-outs, the read below would take
  // an hour and the test's time limit would end it: no bound on a busy
  // machine's clock is needed to see the fault.
  ASSERT_TRUE(rig.frm.hCom->SetTimeouts(ByteTimeouts{.constant = std::chrono::hours{1}}));
  rig.frm.CloseCom();
  rig.frm.CloseCom();
  EXPECT_FALSE(rig.frm.ComPortOpen());
  ASSERT_NE(rig.frm.hCom, nullptr);
  EXPECT_FALSE(rig.frm.hCom->IsOpen());

  EXPECT_FALSE(rig.frm.WriteByte(0xC1));
  EXPECT_EQ(rig.frm.ReadByte(), 0);
  EXPECT_TRUE(ReadAll(*b).empty()) << "nothing reached the other end";

  // Given back: a later download opens the same port again.
  ASSERT_TRUE(rig.frm.OpenCom(nameA_));
  EXPECT_TRUE(rig.frm.WriteByte(0xC1));
  EXPECT_EQ(b->ReadByte(), std::optional<std::uint8_t>(0xC1));
  rig.frm.CloseCom();
}

}  // namespace
}  // namespace zelvor::platform
