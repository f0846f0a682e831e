/*
 * Runs the port search and the registry wrapper against real keys under HKEY_LOCAL_MACHINE. Before
 * each test the fixture writes four FTDIBUS instances and the SERIALCOMM values that mark their
 * ports as present, and afterwards it removes them. The helpers write through the Windows API with
 * raw bytes, so a test can store values whose type, length or ending is wrong and see how the
 * wrapper reads them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/ComPortList.h"
#include "discovery/RegistryText.h"
#include "platform/Registry.h"
#include "platform/win32/UniqueKey.h"
#include "platform/win32/Win32.h"

namespace zelvor::platform::win32 {
namespace {

constexpr wchar_t SerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr wchar_t Ftdibus[] = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
constexpr wchar_t Scratch[] = L"SOFTWARE\\ZelvorDiscoveryTest";
// This is the COM7 instance that SetUp creates, as narrow text because OpenLocalMachineKey takes
// it so.
constexpr char BoardInstance[] =
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_8150+ZT0001A\\0000";

// The present ports this test adds; Wine lists COM1 there by itself.
const std::pair<const wchar_t*, const wchar_t*> PresentPorts[] = {
    {L"\\Device\\ZelvorTest0", L"COM7"},
    {L"\\Device\\ZelvorTest1", L"COM8"},
    {L"\\Device\\ZelvorTest2", L"COM6"},
    {L"\\Device\\ZelvorTest3", L"COM5"},
};

// RegCreateKeyExW opens the key if it exists and otherwise creates it with its missing parents, so
// callers use this for both. A failure marks the test as failed but does not stop it.
UniqueKey CreateKey(const std::wstring& path) {
  HKEY key = nullptr;
  EXPECT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return UniqueKey(key);
}

// Any failure to open counts as absent, a refused access included. The owner closes the handle on
// return.
bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  const bool exists =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  UniqueKey owner(key);
  return exists;
}

// wchar_t is two bytes on Windows, so "COM5" gives 8 bytes, or 10 with the terminating zero.
std::vector<std::uint8_t> Bytes(std::wstring_view text, bool terminated = true) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  std::vector<std::uint8_t> bytes(first, first + text.size() * sizeof(wchar_t));
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Each string keeps its own zero and one more ends the list: "A" and "B" make 10 bytes.
std::vector<std::uint8_t> MultiBytes(std::initializer_list<std::wstring_view> strings) {
  std::vector<std::uint8_t> bytes;
  for (auto s : strings) {
    const auto one = Bytes(s);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Type and size are passed on as given and nothing is checked against the type, which is what lets
// tests store malformed values.
void Set(const UniqueKey& key, const wchar_t* name, DWORD type,
         const std::vector<std::uint8_t>& data) {
  EXPECT_EQ(
      ::RegSetValueExW(key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())),
      ERROR_SUCCESS);
}

// A device instance as the FTDI driver writes it.
void AddPortInstance(const std::wstring& device, std::wstring_view description,
                     std::initializer_list<std::wstring_view> hardwareIds,
                     std::wstring_view portName) {
  const std::wstring path = std::wstring(Ftdibus) + L"\\" + device + L"\\0000";
  const UniqueKey instance = CreateKey(path);
  Set(instance, L"Class", REG_SZ, Bytes(L"Ports"));
  Set(instance, L"DeviceDesc", REG_SZ, Bytes(description));
  Set(instance, L"HardWareID", REG_MULTI_SZ, MultiBytes(hardwareIds));
  // PortName belongs in the Device Parameters subkey, while the other values sit on the instance
  // itself.
  Set(CreateKey(path + L"\\Device Parameters"), L"PortName", REG_SZ, Bytes(portName));
}

// Writes its keys into the throwaway prefix's HKEY_LOCAL_MACHINE and removes
// them again; ctest keeps the tests that do so apart.
class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to be asked before the first instance is added, since adding one creates the key.
    // TearDown relies on the answer to decide how much it may delete.
    madeFtdibus_ = !KeyExists(Ftdibus);
    AddPortInstance(L"VID_0403+PID_8150+ZT0001A", L"Zelvor Serial Port (COM7)",
                    {L"FTDIBUS\\COMPORT&VID_0403&PID_8150", L"FTDIBUS\\VID_0403+PID_8150"},
                    L"COM7");
    AddPortInstance(L"VID_0403+PID_6001+ZT0002A", L"USB Serial Port (COM8)",
                    {L"FTDIBUS\\COMPORT&VID_0403&PID_6001"}, L"COM8");
    // Sorted before COM7: chosen if the hardware ID were not looked at.
    AddPortInstance(L"VID_0403+PID_6001+ZT0003A", L"Zelvor Serial Port (COM6)",
                    {L"FTDIBUS\\COMPORT&VID_0403&PID_6001"}, L"COM6");
    // Chosen before COM7 if a Class that is not text were taken as "Ports".
    AddPortInstance(L"VID_0403+PID_8150+ZT0004A", L"Zelvor Serial Port (COM5)",
                    {L"FTDIBUS\\COMPORT&VID_0403&PID_8150"}, L"COM5");
    // Opens the instance just made and replaces its textual Class with a number; the rest of it
    // would qualify as the board.
    Set(CreateKey(std::wstring(Ftdibus) + L"\\VID_0403+PID_8150+ZT0004A\\0000"), L"Class",
        REG_DWORD, {1, 0, 0, 0});

    const UniqueKey serialComm = CreateKey(SerialComm);
    // The device names are this test's own, so TearDown can remove these values without touching
    // other ports listed in the same key.
    for (const auto& [name, port] : PresentPorts) Set(serialComm, name, REG_SZ, Bytes(port));
  }

  void TearDown() override {
    // The whole FTDIBUS key is deleted only if it was not there before the test; otherwise just
    // the four device keys go, and any others under it stay.
    if (madeFtdibus_) {
      EXPECT_EQ(::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Ftdibus), ERROR_SUCCESS);
    } else {
      for (const wchar_t* device : {L"VID_0403+PID_8150+ZT0001A", L"VID_0403+PID_6001+ZT0002A",
                                    L"VID_0403+PID_6001+ZT0003A", L"VID_0403+PID_8150+ZT0004A"}) {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(Ftdibus) + L"\\" + device).c_str());
      }
    }
    const UniqueKey serialComm = CreateKey(SerialComm);
    for (const auto& [name, port] : PresentPorts) ::RegDeleteValueW(serialComm.get(), name);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Scratch);
    // Confirms the clean-up, since the results of several deletions above are not checked.
    EXPECT_FALSE(KeyExists(std::wstring(Ftdibus) + L"\\VID_0403+PID_8150+ZT0001A"));
  }

  bool madeFtdibus_ = false;
};

TEST_F(Win32RegistryTest, FindsTheBoardAmongRealKeys) {
  int pumps = 0;
  ComPortList ports(CreateRegistry(), [&] { ++pumps; });
  EXPECT_TRUE(ports.FindBoardPort());
  EXPECT_EQ(ports.BoardPortName, "COM7");
  // A lower bound and not an exact count, because the registry may list ports beyond the four
  // added here.
  EXPECT_GE(pumps, 4);

  TextList candidates;
  // COM6 is a candidate despite its product 6001, so the hardware ID decides only in
  // FindBoardPort. COM8 drops out with its different description and COM5 with its numeric Class.
  EXPECT_EQ(ports.ListBoardCandidates(candidates), 2);
  EXPECT_EQ(candidates,
            (TextList{
                "COM6,\"Zelvor Serial Port (COM6)\",\"FTDIBUS\\COMPORT&VID_0403&PID_6001\"",
                "COM7,\"Zelvor Serial Port (COM7)\",\"FTDIBUS\\COMPORT&VID_0403&PID_8150\"",
            }));

  TextList names;
  ports.ListSerialCommPorts(names);
  // The list may hold further ports, so each added one is counted instead of comparing the whole
  // list; a count of one also rules out duplicates.
  for (const char* port : {"COM5", "COM6", "COM7", "COM8"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), port), 1) << port;
  }
}

TEST_F(Win32RegistryTest, OpensAndListsKeys) {
  const auto registry = CreateRegistry();
  for (std::uint32_t access : {KeyRead, KeyReadWithoutNotify, KeyQueryValue}) {
    EXPECT_NE(registry->OpenLocalMachineKey(BoardInstance, access), nullptr) << access;
  }
  // Paths are matched ignoring case, as the registry does.
  EXPECT_NE(registry->OpenLocalMachineKey("hardware\\devicemap\\serialcomm", KeyRead), nullptr);
  EXPECT_EQ(registry->OpenLocalMachineKey("SYSTEM\\NoSuchKey\\Here", KeyRead), nullptr);
  // The explicit length of 10 keeps the zero inside the path. Cut off at the zero, it would open
  // the existing SYSTEM key, so null shows that the whole path is judged.
  EXPECT_EQ(registry->OpenLocalMachineKey(std::string("SYSTEM\0Foo", 10), KeyRead), nullptr);

  const auto instance = registry->OpenLocalMachineKey(BoardInstance, KeyRead);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->SubkeyNames(), std::vector<std::string>{"Device Parameters"});
  auto values = instance->ValueNames();
  ASSERT_TRUE(values.has_value());
  // Sorted so that the test does not depend on the order in which values are listed.
  std::sort(values->begin(), values->end());
  EXPECT_EQ(values, (std::vector<std::string>{"Class", "DeviceDesc", "HardWareID"}));
}

TEST_F(Win32RegistryTest, ReadsValuesWithinTheBytesReturned) {
  // With its terminator this comes to 600002 bytes, the size checked for the raw query below.
  const std::wstring large(300000, L'x');
  {
    // The inner block closes the writing handle before the wrapper opens the key.
    const UniqueKey scratch = CreateKey(Scratch);
    Set(scratch, L"Unterminated", REG_SZ, Bytes(L"COM5", false));
    // Four whole characters followed by half of a fifth; the stray byte counts in the raw size of
    // 9 but must not reach the text.
    Set(scratch, L"Odd", REG_SZ, {'C', 0, 'O', 0, 'M', 0, '5', 0, '9'});
    Set(scratch, L"Number", REG_DWORD, {5, 0, 0, 0});
    Set(scratch, L"Large", REG_SZ, Bytes(large));
    Set(scratch, L"Tiny", REG_BINARY, {7});
    Set(scratch, L"Several", REG_MULTI_SZ, MultiBytes({L"A", L"B"}));
  }
  const auto registry = CreateRegistry();
  const auto key = registry->OpenLocalMachineKey("SOFTWARE\\ZelvorDiscoveryTest", KeyRead);
  ASSERT_NE(key, nullptr);

  const RegistryValue unterminated = key->QueryValue("Unterminated");
  EXPECT_EQ(unterminated.type, RegSz);
  EXPECT_EQ(unterminated.data.size(), 8u);
  EXPECT_EQ(RegistryValueText(unterminated), "COM5");
  const RegistryValue odd = key->QueryValue("Odd");
  EXPECT_EQ(odd.data.size(), 9u);
  EXPECT_EQ(RegistryValueText(odd), "COM5");
  // A value of another type gives no text at all, whereas an absent value, checked below, gives an
  // empty one. Callers can tell the two apart.
  EXPECT_EQ(RegistryValueText(key->QueryValue("Number")), std::nullopt);
  EXPECT_EQ(RegistryValueText(key->QueryValue("Several")), std::nullopt);
  EXPECT_EQ(RegistryValueText(key->QueryValue("Large"))->size(), large.size());
  EXPECT_EQ(key->QueryValue("Missing").status, RegistryValue::Status::Missing);
  EXPECT_EQ(RegistryValueText(key->QueryValue("Missing")), "");

  EXPECT_EQ(key->QueryValueRaw("Several"), MultiBytes({L"A", L"B"}));
  EXPECT_EQ(key->QueryValueRaw("Large").size(), (large.size() + 1) * 2);
  // The raw query returns an empty result for a one-byte value, the same as for one that is
  // absent.
  EXPECT_TRUE(key->QueryValueRaw("Tiny").empty());
  EXPECT_TRUE(key->QueryValueRaw("Missing").empty());

  // Deleted while open: the search goes on with fewer rows instead of reading
  // what is no longer there.
  ASSERT_EQ(::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Scratch), ERROR_SUCCESS);
  // The handle is still open but its key is gone. Listing gives no result instead of an empty
  // list, and a query reports Failed and not Missing, so a vanished key is not mistaken for one
  // without values.
  EXPECT_EQ(key->ValueNames(), std::nullopt);
  EXPECT_EQ(key->QueryValue("Number").status, RegistryValue::Status::Failed);
  EXPECT_TRUE(key->QueryValueRaw("Several").empty());
}

}  // namespace
}  // namespace zelvor::platform::win32
