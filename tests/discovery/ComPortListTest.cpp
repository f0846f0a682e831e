#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discovery/ComPortList.h"
#include "tests/discovery/MemoryRegistry.h"

namespace zelvor::testing {
namespace {

constexpr char SerialComm[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr char Enum[] = "SYSTEM\\CurrentControlSet\\Enum";
constexpr char BoardId[] = "FTDIBUS\\COMPORT&VID_0403&PID_8150";
// Differs from BoardId in the PID alone, so a test that rejects it shows that the whole ID is
// compared.
constexpr char DecoyId[] = "FTDIBUS\\COMPORT&VID_0403&PID_6001";

// A device instance as the FTDI driver leaves it, with its port name under
// "Device Parameters".
struct Instance {
  std::string port;
  std::string description = "Zelvor Serial Port";
  platform::RegistryValue hardwareId = MultiSzValue({BoardId});
  std::string enumerator = "FTDIBUS";
  std::string device;  // made from the port name when empty
};

std::string AddInstance(MemoryRegistry& reg, const Instance& i) {
  // COM4 gives the device key VID_0403+PID_8150+COM4A\0000. A second instance for the same port
  // needs a device of its own, or it would overwrite the first.
  const std::string device =
      i.device.empty() ? "VID_0403+PID_8150+" + i.port + "A\\0000" : i.device;
  const std::string path = std::string(Enum) + "\\" + i.enumerator + "\\" + device;
  reg.SetValue(path, "Class", SzValue("Ports"));
  reg.SetValue(path, "DeviceDesc", SzValue(i.description));
  reg.SetValue(path, "HardWareID", i.hardwareId);
  reg.SetValue(path + "\\Device Parameters", "PortName", SzValue(i.port));
  // Handed back so that a test can spoil single values of the instance or refuse access to its
  // key.
  return path;
}

void AddPresent(MemoryRegistry& reg, const std::string& port) {
  // Counts on through the whole program, so each call makes a new value and the same port can be
  // listed twice.
  static int serial = 0;
  reg.SetValue(SerialComm, "\\Device\\VCP" + std::to_string(serial++), SzValue(port));
}

// A board whose instance is there and whose port is present.
std::string AddBoard(MemoryRegistry& reg, const std::string& port) {
  AddPresent(reg, port);
  return AddInstance(reg, {.port = port, .description = "Zelvor Serial Port (" + port + ")"});
}

struct Search {
  Search() {
    auto owned = std::make_unique<MemoryRegistry>();
    reg = owned.get();
    reg->AddKey(SerialComm);
    reg->AddKey(Enum);
    // The machine's own ports, as every registry has them.
    reg->SetValue(SerialComm, "\\Device\\Serial0", SzValue("COM1"));
    reg->SetValue(std::string(Enum) + "\\ACPI\\PNP0501\\0", "Class", SzValue("Ports"));
    reg->SetValue(std::string(Enum) + "\\ACPI\\PNP0501\\0", "DeviceDesc",
                  SzValue("Communications Port"));
    reg->SetValue(std::string(Enum) + "\\ACPI\\PNP0501\\0\\Device Parameters", "PortName",
                  SzValue("COM1"));
    reg->SetValue(std::string(Enum) + "\\PCI\\VEN_8086\\3", "Class", SzValue("Display"));
    ports = std::make_unique<ComPortList>(std::move(owned), [this] { ++pumps; });
  }
  MemoryRegistry* reg;
  int pumps = 0;
  std::unique_ptr<ComPortList> ports;
};

// One row of the table. setup works on the registry Search has already filled, so COM1 is present
// unless setup takes it out.
struct SearchCase {
  const char* name;
  std::function<void(MemoryRegistry&)> setup;
  const char* expected;  // empty: no board found
  // Every board FindBoardPorts gives, separated by blanks, where there are
  // others than the one expected.
  const char* every = nullptr;
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    // The last word has no blank behind it: find gives npos, and min turns that into the text's
    // end, from where the next search for a word finds nothing and ends the loop.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

TEST(ComPortListTest, FindsTheBoardOrNot) {
  const SearchCase cases[] = {
      {"no serial port at all",
       [](MemoryRegistry& reg) {
         // Deleting the key takes COM1 away too; adding it again leaves a key that opens but holds
         // no values, unlike the next case, where it is missing.
         reg.DeleteKey(SerialComm);
         reg.AddKey(SerialComm);
         AddInstance(reg, {.port = "COM4"});
       },
       ""},
      {"no serialcomm key",
       [](MemoryRegistry& reg) {
         reg.DeleteKey(SerialComm);
         AddInstance(reg, {.port = "COM4"});
       },
       ""},
      {"an unplugged board is passed over",
       [](MemoryRegistry& reg) {
         // Never made present. COM2 sorts before COM9, so it would be the one chosen if the search
         // did not check for presence.
         AddInstance(reg, {.port = "COM2"});
         AddBoard(reg, "COM9");
       },
       "COM9"},
      {"the description with another hardware ID",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM4");
         AddInstance(reg, {.port = "COM4", .hardwareId = MultiSzValue({DecoyId})});
       },
       ""},
      {"text around the description",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM5");
         AddInstance(reg, {.port = "COM5", .description = "My Zelvor Serial Port (COM5), rev B"});
       },
       "COM5"},
      {"the description in other letter case",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM5");
         AddInstance(reg, {.port = "COM5", .description = "Zelvor serial port (COM5)"});
       },
       ""},
      {"only the first hardware ID counts",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM6");
         AddInstance(reg, {.port = "COM6", .hardwareId = MultiSzValue({DecoyId, BoardId})});
       },
       ""},
      {"the hardware ID in other letter case",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM6");
         AddInstance(reg, {.port = "COM6",
                           .hardwareId = MultiSzValue({"ftdibus\\comport&vid_0403&pid_8150"})});
       },
       ""},
      {"line breaks and blanks in the hardware ID",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM6");
         // One of the line breaks sits inside VID_04\n03, so trimming the ends would not do: such
         // characters have to go from the middle as well before the ID matches.
         AddInstance(reg,
                     {.port = "COM6",
                      .hardwareId = SzValue("\r\n FTDIBUS\\COMPORT&VID_04\n03&PID_8150\f \t")});
       },
       "COM6"},
      {"boards on COM3 and COM10",
       [](MemoryRegistry& reg) {
         // Port names compare as text, not by number: "COM10" comes before "COM3" because '1' is
         // less than '3'. The boards are added the other way round, so the order found is not that
         // of adding.
         AddBoard(reg, "COM3");
         AddBoard(reg, "COM10");
       },
       "COM10", "COM10 COM3"},
      {"boards on COM5 and COM3",
       [](MemoryRegistry& reg) {
         AddBoard(reg, "COM5");
         AddBoard(reg, "COM3");
       },
       "COM3", "COM3 COM5"},
      {"three boards around a decoy and an unplugged board",
       [](MemoryRegistry& reg) {
         AddBoard(reg, "COM12");
         AddPresent(reg, "COM4");
         AddInstance(reg, {.port = "COM4", .hardwareId = MultiSzValue({DecoyId})});
         AddInstance(reg, {.port = "COM2"});
         AddBoard(reg, "COM7");
         AddBoard(reg, "COM35");
       },
       "COM12", "COM12 COM35 COM7"},
      {"one port named by two board instances is one board",
       [](MemoryRegistry& reg) {
         AddBoard(reg, "COM6");
         // Given its own device key, so that two instances really name COM6 and the result has to
         // drop the second.
         AddInstance(reg, {.port = "COM6", .device = "VID_0403+PID_8150+OTHER\\0000"});
         AddBoard(reg, "COM8");
       },
       "COM6", "COM6 COM8"},
      {"a present port named twice",
       [](MemoryRegistry& reg) {
         AddBoard(reg, "COM8");
         AddPresent(reg, "COM8");
       },
       "COM8"},
      {"a board with an empty description",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM4");
         AddInstance(reg, {.port = "COM4", .description = ""});
       },
       ""},
      {"a Class that is not text passes over its instance only",
       [](MemoryRegistry& reg) {
         const std::string broken = AddBoard(reg, "COM2");
         // Replaces the text value. COM2 stays present and would sort first, so finding COM3 shows
         // both that the instance is dropped and that the walk goes on behind it.
         reg.SetValue(broken, "Class", DwordValue(1));
         AddBoard(reg, "COM3");
       },
       "COM3"},
      {"a DeviceDesc that is not text passes over its instance only",
       [](MemoryRegistry& reg) {
         const std::string broken = AddBoard(reg, "COM2");
         reg.SetValue(broken, "DeviceDesc", MultiSzValue({"Zelvor Serial Port"}));
         AddBoard(reg, "COM3");
       },
       "COM3"},
      {"a PortName that is not text passes over its subkey only",
       [](MemoryRegistry& reg) {
         const std::string board = AddBoard(reg, "COM2");
         reg.SetValue(board + "\\Device Parameters", "PortName", DwordValue(2));
         // A second subkey of the same instance. Its port is found, so the name is looked for in
         // the other subkeys too and not just in "Device Parameters".
         reg.SetValue(board + "\\Later", "PortName", SzValue("COM7"));
         AddPresent(reg, "COM7");
       },
       "COM7"},
      {"a class written Ports in other letter case",
       [](MemoryRegistry& reg) { reg.SetValue(AddBoard(reg, "COM2"), "Class", SzValue("PORTS")); },
       ""},
      {"a hardware ID that cannot be read is empty",
       [](MemoryRegistry& reg) {
         reg.SetValue(AddBoard(reg, "COM2"), "HardWareID", FailingValue());
       },
       ""},
      {"a refused access mask falls back to the next",
       [](MemoryRegistry& reg) {
         const std::string board = AddBoard(reg, "COM2");
         // The two keys stop at different steps: SerialComm opens with the second mask, the
         // board's key only with the third.
         reg.RefuseAccess(SerialComm, platform::KeyRead);
         reg.RefuseAccess(board, platform::KeyRead);
         reg.RefuseAccess(board, platform::KeyReadWithoutNotify);
       },
       "COM2"},
      {"a key that refuses every mask is passed over",
       [](MemoryRegistry& reg) {
         const std::string broken = AddBoard(reg, "COM2");
         for (auto access :
              {platform::KeyRead, platform::KeyReadWithoutNotify, platform::KeyQueryValue}) {
           reg.RefuseAccess(broken, access);
         }
         AddBoard(reg, "COM3");
       },
       "COM3"},
      {"a key gone between listing and opening is passed over",
       [](MemoryRegistry& reg) {
         // AAA is listed ahead of FTDIBUS, so the walk meets the vanished key before it gets to
         // the board.
         AddInstance(reg, {.port = "COM2", .enumerator = "AAA"});
         reg.Vanish(std::string(Enum) + "\\AAA");
         AddBoard(reg, "COM3");
       },
       "COM3"},
      {"a device key that cannot be listed passes over that device",
       [](MemoryRegistry& reg) {
         // Only this device is lost. When the listing of a whole enumerator fails, the walk ends,
         // as the last test shows.
         reg.AddKey(std::string(Enum) + "\\FTDIBUS\\Broken");
         reg.BreakListings(std::string(Enum) + "\\FTDIBUS\\Broken");
         AddBoard(reg, "COM3");
       },
       "COM3"},
      {"a serialcomm value that is not text ends the port list",
       [](MemoryRegistry& reg) {
         AddBoard(reg, "COM2");
         // Values are read in the order they were added: COM1 and COM2 come before the broken one
         // and count, COM3 comes after it and is never read.
         reg.SetValue(SerialComm, "\\Device\\Broken", DwordValue(3));
         AddBoard(reg, "COM3");
       },
       "COM2"},
      {"the board after a serialcomm value that is not text",
       [](MemoryRegistry& reg) {
         reg.SetValue(SerialComm, "\\Device\\Broken", RawValue(platform::RegBinary, {1, 2}));
         AddBoard(reg, "COM3");
       },
       ""},
      {"a description too long for any guessed buffer",
       [](MemoryRegistry& reg) {
         AddPresent(reg, "COM4");
         // The matching words stand behind 300000 other characters, so the board is found only if
         // the value is read to its end.
         AddInstance(
             reg, {.port = "COM4", .description = std::string(300000, 'x') + "Zelvor Serial Port"});
       },
       "COM4"},
      // The row "COM9 , "Zelvor Serial Port"" , """ reads back as two fields;
      // the join gives up on it, and with it on the board it already had.
      {"a matching row that splits into two fields",
       [](MemoryRegistry& reg) {
         AddBoard(reg, "COM1");
         AddPresent(reg, "COM9");
         // The description's own quote and the closing one make a doubled quote, which reads as a
         // quote inside the field. The field therefore runs on over the comma to the row's last
         // quote, and the hardware ID is no longer a field of its own.
         AddInstance(reg, {.port = "COM9",
                           .description = "Zelvor Serial Port\"",
                           .hardwareId = MultiSzValue({""})});
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry for each case, since setup changes it for good.
    Search search;
    c.setup(*search.reg);
    EXPECT_EQ(search.ports->FindBoardPort(), *c.expected != '\0');
    EXPECT_EQ(search.ports->BoardPortName, c.expected);
    EXPECT_EQ(search.reg->OpenKeys(), 0);
    // Each key must be closed before the next is opened; a walk that kept the parent open while
    // reading a child would reach 2.
    EXPECT_EQ(search.reg->MostKeysOpenAtOnce(), 1);

    const auto every = Words(c.every ? c.every : c.expected);
    EXPECT_EQ(search.ports->FindBoardPorts(), every);
    // The list of all boards must leave the name at its first entry, the same one FindBoardPort
    // chose, and not at the last one it went through.
    EXPECT_EQ(search.ports->BoardPortName, c.expected);
    EXPECT_EQ(search.reg->OpenKeys(), 0);
  }
}

TEST(ComPortListTest, RowsAreLaidOutAsTheyAreReadBack) {
  Search search;
  AddBoard(*search.reg, "COM10");
  AddPresent(*search.reg, "COM4");
  AddInstance(*search.reg, {.port = "COM4",
                            .description = "Zelvor Serial Port  (spare)",
                            .hardwareId = MultiSzValue({DecoyId, BoardId})});
  // 'A' is 0x41, so the number's bytes are 41 00 00 00, which read as text give "A" and a
  // terminator.
  AddInstance(
      *search.reg,
      {.port = "COM12", .description = "USB Serial Port (COM12)", .hardwareId = DwordValue('A')});
  AddInstance(*search.reg, {.port = "COM13", .description = ""});

  TextList devices{"kept"};
  // Rows are added behind what the list held, and the count is that of the whole list: "kept" and
  // four rows. COM13 has no description and gives none, while COM12 is listed though it is not
  // present.
  EXPECT_EQ(search.ports->ListPortDevices(devices), 5);
  EXPECT_EQ(devices,
            (TextList{
                "kept",
                "COM1 , \"Communications Port\" , \"\"",
                "COM10 , \"Zelvor Serial Port (COM10)\" , \"" + std::string(BoardId) + "\"",
                "COM4 , \"Zelvor Serial Port  (spare)\" , \"" + std::string(DecoyId) + "\"",
                // Raw data of the wrong type is read as text all the same.
                "COM12 , \"USB Serial Port (COM12)\" , \"A\"",
            }));

  TextList candidates;
  // COM4 is still a candidate with the decoy's ID, so the hardware ID is not yet looked at here.
  // COM1 lacks the description, and COM12 is also not present. These rows have no blanks around
  // their commas.
  EXPECT_EQ(search.ports->ListBoardCandidates(candidates), 2);
  EXPECT_EQ(candidates, (TextList{
                            "COM10,\"Zelvor Serial Port (COM10)\",\"" + std::string(BoardId) + "\"",
                            "COM4,\"Zelvor Serial Port  (spare)\",\"" + std::string(DecoyId) + "\"",
                        }));
}

TEST(ComPortListTest, PortNamesAreSortedOnceInTheFirstSpelling) {
  Search search;
  for (const char* port : {"com3", "COM10", "COM3", "COM2", "com10", "COM1"}) {
    AddPresent(*search.reg, port);
  }
  TextList names{"replaced"};
  // Seven values, with the COM1 that Search adds, come down to four names. "com3" was read before
  // "COM3" and keeps its spelling, and the list's old content is gone, unlike with
  // ListPortDevices.
  EXPECT_EQ(search.ports->ListSerialCommPorts(names), 4);
  EXPECT_EQ(names, (TextList{"COM1", "COM10", "COM2", "com3"}));
}

TEST(ComPortListTest, PumpsOnceAfterEachPortNameRead) {
  Search search;
  for (const char* port : {"COM2", "COM3"}) AddPresent(*search.reg, port);
  TextList names;
  search.ports->ListSerialCommPorts(names);
  // COM1 from Search and the two ports added here.
  EXPECT_EQ(search.pumps, 3);

  // A value that is not text ends the reading before its pump.
  search.pumps = 0;
  search.reg->SetValue(SerialComm, "\\Device\\Broken", DwordValue(1));
  AddPresent(*search.reg, "COM4");
  // COM4 was added behind the broken value, so the reading stops with the same three names as
  // before.
  EXPECT_EQ(search.ports->ListSerialCommPorts(names), 3);
  EXPECT_EQ(search.pumps, 3);

  // The rest of the search does not pump.
  search.pumps = 0;
  AddBoard(*search.reg, "COM2");
  EXPECT_TRUE(search.ports->FindBoardPort());
  // The three readable names again. The new value for COM2 lies behind the broken one and is not
  // read, but COM2 was already in the list.
  EXPECT_EQ(search.pumps, 3);
}

TEST(ComPortListTest, KeyDeletedByAHandlerInsideThePumpEndsTheReading) {
  MemoryRegistry* reg = nullptr;
  auto owned = std::make_unique<MemoryRegistry>();
  reg = owned.get();
  for (const char* port : {"COM1", "COM2", "COM3"}) AddPresent(*reg, port);
  int pumps = 0;
  ComPortList ports(std::move(owned), [&] {
    if (++pumps == 1) reg->DeleteKey(SerialComm);
  });
  TextList names;
  EXPECT_EQ(ports.ListSerialCommPorts(names), 1);
  EXPECT_EQ(pumps, 1);
  EXPECT_EQ(reg->OpenKeys(), 0);
}

TEST(ComPortListTest, AccessMasksAreTriedInTurn) {
  Search search;
  for (auto access : {platform::KeyRead, platform::KeyReadWithoutNotify, platform::KeyQueryValue}) {
    search.reg->RefuseAccess(SerialComm, access);
  }
  TextList names;
  EXPECT_EQ(search.ports->ListSerialCommPorts(names), 0);
  // The masks go from wide to narrow: 0x20019 without the notify bit 0x10 is 0x20009, and 0x1 only
  // queries values. The registry notes paths in lower case.
  EXPECT_EQ(search.reg->OpensTried(), (std::vector<std::pair<std::string, std::uint32_t>>{
                                          {"hardware\\devicemap\\serialcomm", 0x20019},
                                          {"hardware\\devicemap\\serialcomm", 0x20009},
                                          {"hardware\\devicemap\\serialcomm", 0x1},
                                      }));
}

TEST(ComPortListTest, EachSearchStartsAfresh) {
  Search search;
  const std::string board = AddBoard(*search.reg, "COM5");
  EXPECT_TRUE(search.ports->FindBoardPort());
  EXPECT_EQ(search.ports->BoardPortName, "COM5");

  // Unplugged: the port leaves serialcomm, the instance stays.
  search.reg->DeleteKey(SerialComm);
  // Deleting the key removed COM1 as well, so it is put back and only COM5 is missing.
  search.reg->SetValue(SerialComm, "\\Device\\Serial0", SzValue("COM1"));
  EXPECT_FALSE(search.ports->FindBoardPort());
  // A search without result must clear the name, or a caller would go on using the port of the
  // unplugged board.
  EXPECT_EQ(search.ports->BoardPortName, "");

  AddBoard(*search.reg, "COM6");
  EXPECT_TRUE(search.ports->FindBoardPort());
  EXPECT_EQ(search.ports->BoardPortName, "COM6");
}

TEST(ComPortListTest, ListsPresentPortsWithTheirDevicesAndLatencyTimers) {
  Search search;
  const std::string board = AddBoard(*search.reg, "COM7");
  search.reg->SetValue(board + "\\Device Parameters", "LatencyTimer", DwordValue(16));
  const std::string decoy = AddBoard(*search.reg, "COM8");
  // A latency value of another size is no latency timer.
  search.reg->SetValue(decoy + "\\Device Parameters", "LatencyTimer", RawValue(3, {1, 0}));
  AddPresent(*search.reg, "COM9");  // present, but no device names it

  const auto rows = search.ports->ListPorts();
  // One row for each present port, in the order of the names: COM1, COM7, COM8, COM9. A port
  // without a device keeps its row, with an empty description.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].port, "COM1");
  EXPECT_EQ(rows[0].description, "Communications Port");
  EXPECT_EQ(rows[0].latencyMs, std::nullopt);
  EXPECT_EQ(rows[1].port, "COM7");
  EXPECT_EQ(rows[1].description, "Zelvor Serial Port (COM7)");
  EXPECT_EQ(rows[1].hardwareId, BoardId);
  EXPECT_EQ(rows[1].latencyMs, 16u);
  EXPECT_EQ(rows[2].latencyMs, std::nullopt);
  EXPECT_EQ(rows[3].port, "COM9");
  EXPECT_EQ(rows[3].description, "");
}

TEST(ComPortListTest, AnEnumeratorThatCannotBeListedEndsTheWalk) {
  Search search;
  search.reg->AddKey(std::string(Enum) + "\\AAA");
  search.reg->BreakListings(std::string(Enum) + "\\AAA");
  // Listed after the broken enumerator: the walk never gets there.
  AddBoard(*search.reg, "COM3");
  TextList devices;
  // The row of COM1, collected before the failure, is kept; the walk just goes no further.
  EXPECT_EQ(search.ports->ListPortDevices(devices), 1);
  EXPECT_EQ(devices, TextList{"COM1 , \"Communications Port\" , \"\""});
  // COM3 is present and has a fitting instance, but without that instance's row it cannot be
  // recognised as a board.
  EXPECT_FALSE(search.ports->FindBoardPort());
}

}  // namespace
}  // namespace zelvor::testing
