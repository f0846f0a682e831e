/*
 * Builds an imitation of the /sys tree in a temporary folder and checks which serial ports and
 * boards a SysfsPortList rooted there reports. FakeSysfs writes the attribute files and links,
 * Machine fills such a tree with a fixed set of devices, and the tests add to the tree, damage it
 * or remove parts of it before they search. A USB device has to be added before its tty, because
 * AddTty builds inside the folder that AddUsbDevice returns. The tree is deleted with its object,
 * so searches must run while that object is in scope.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discovery/ComPortList.h"
#include "discovery/SysfsPortList.h"

namespace zelvor::testing {
namespace {
namespace fs = std::filesystem;

// A tree laid out like /sys, with its links relative as the kernel makes
// them, in a fresh temporary folder.
class FakeSysfs {
 public:
  FakeSysfs() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "zelvor-sysfs.XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // Both listing folders exist even when no device is added, so an empty FakeSysfs tests an
    // empty listing; NoTreeAtAll covers the folders being absent.
    fs::create_directories(root_ / "class" / "tty");
    fs::create_directories(root_ / "bus" / "usb" / "devices");
  }
  // Machine, a tree with devices in it, is held through this type.
  virtual ~FakeSysfs() { fs::remove_all(root_); }
  // The destructor removes the folder, so a copy would delete the tree beneath the original.
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  const fs::path& root() const { return root_; }

  // A USB device on the first bus, at the given port path such as "1-3".
  fs::path AddUsbDevice(const std::string& busPort, const std::string& vendor,
                        const std::string& product, const std::string& productName,
                        const std::string& manufacturer = "FTDI",
                        const std::string& serial = "ZT" + std::string("0001")) {
    // The device's real folder lives under devices, and bus/usb/devices gets just a link to it, as
    // in sysfs. The returned path is the real folder, so a test can later overwrite or remove
    // single attributes through it.
    const fs::path device = root_ / "devices/pci0000:00/0000:00:14.0/usb1" / busPort;
    // Attributes end in a newline as the kernel's do. The expected texts have none, so the reader
    // has to strip it.
    Write(device / "idVendor", vendor + "\n");
    Write(device / "idProduct", product + "\n");
    // An empty product or manufacturer leaves the file out altogether, which tests an absent
    // attribute and not an empty one.
    if (!productName.empty()) Write(device / "product", productName + "\n");
    if (!manufacturer.empty()) Write(device / "manufacturer", manufacturer + "\n");
    Write(device / "serial", serial + "\n");
    Link(device, root_ / "bus/usb/devices" / busPort);
    return device;
  }

  // An interface of device bound to driver, with a tty as a usb-serial driver
  // makes it (interface/ttyUSB0/tty/ttyUSB0) or as cdc-acm does
  // (interface/tty/ttyACM0).
  fs::path AddTty(const fs::path& device, const std::string& tty, const std::string& driver,
                  bool usbSerial = true) {
    // For device 1-2 the interface is 1-2:1.0. A usb-serial tty then ends up in
    // 1-2:1.0/ttyUSB3/tty/ttyUSB3 and a cdc-acm one in 1-2:1.0/tty/ttyACM0, so the USB device lies
    // a different number of folders above the tty.
    const fs::path interface = device / (device.filename().string() + ":1.0");
    Write(interface / "bInterfaceNumber", "00\n");
    fs::create_directories(root_ / "bus/usb/drivers" / driver);
    // The driver's name appears in the tree only through this link and its target, so the Driver
    // field the tests compare must come from here.
    Link(root_ / "bus/usb/drivers" / driver, interface / "driver");
    const fs::path parent = usbSerial ? interface / tty : interface;
    return AddClassTty(parent, tty);
  }

  // A tty under parent, with parent as its device, listed in class/tty.
  fs::path AddClassTty(const fs::path& parent, const std::string& tty) {
    const fs::path dir = parent / "tty" / tty;
    Write(dir / "dev", "188:0\n");
    // The device link points back up to parent, two levels above the tty folder, so its text is
    // "../..".
    Link(parent, dir / "device");
    Link(dir, root_ / "class/tty" / tty);
    return dir;
  }

  // Opening the stream truncates, so a second Write to the same path replaces the attribute;
  // several tests spoil a good device that way. The content is written by length, zero bytes
  // included, and the temporary stream closes at the end of the statement, before a search can
  // read the file.
  static void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

 private:
  // Creating a link that already exists throws, so a bus port or tty name can be used only once in
  // a tree.
  static void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
  }

  fs::path root_;
};

// The decoy, two boards, a UART on the mainboard, a virtual console and a
// board that no driver has taken.
struct Machine : FakeSysfs {
  // The numbers 3 and 10 are chosen for their order: as text ttyUSB10 comes before ttyUSB3, while
  // by number it would come after.
  Machine() {
    AddTty(AddUsbDevice("1-1", "0403", "6001", "FT232R USB UART"), "ttyUSB0", "ftdi_sio");
    AddTty(AddUsbDevice("1-2", "0403", "8150", "Zelvor Serial Port"), "ttyUSB3", "ftdi_sio");
    AddTty(AddUsbDevice("1-4", "0403", "8150", "Zelvor Serial Port"), "ttyUSB10", "ftdi_sio");
    AddClassTty(root() / "devices/platform/serial8250", "ttyS0");
    Write(root() / "devices/virtual/tty/tty0/dev", "4:0\n");
    // This target is written relative to class/tty by hand. The console gets no device link, so
    // nothing leads from it to a USB device.
    fs::create_directory_symlink("../../devices/virtual/tty/tty0", root() / "class/tty/tty0");
    // With no AddTty call the board is on the bus but has no tty, which is what puts it in
    // UnboundBoards. Its own serial tells it apart from the other two.
    unbound = AddUsbDevice("1-7", "0403", "8150", "Zelvor Serial Port", "FTDI", "ZT0042");
  }
  fs::path unbound;
};

TEST(SysfsPortListTest, FindsTheBoardByVendorAndProductInTextOrder) {
  Machine machine;
  int pumps = 0;
  SysfsPortList ports(machine.root(), [&] { ++pumps; });
  EXPECT_TRUE(ports.FindBoardPort());
  EXPECT_EQ(ports.BoardPortName, "/dev/ttyUSB10");
  // Machine puts five entries in class/tty: three USB ttys, ttyS0 and tty0. The count is exact, so
  // a change in how often the search calls back shows up here.
  EXPECT_EQ(pumps, 5);

  ASSERT_EQ(ports.UnboundBoards.size(), 1u);
  // The reported folder is a resolved path, so the expected one is resolved too; they would differ
  // if the temporary folder were itself reached through a link.
  EXPECT_EQ(ports.UnboundBoards[0].UsbDevice, fs::canonical(machine.unbound));
  EXPECT_EQ(ports.UnboundBoards[0].Serial, "ZT0042");

  std::vector<std::string> rows;
  for (const auto& port : ports.ListUsbSerialPorts()) {
    // Joining the fields into one string lets a single comparison check both the content and the
    // order of the listing.
    rows.push_back(DeviceRow(port.PortName, port.Description, port.HardwareId) + " " + port.Driver +
                   " " + port.UsbDevice.filename().string());
  }
  // This listing is of USB serial ports in general, so the decoy with product 6001 appears
  // although FindBoardPort passes over it. ttyS0, tty0 and the unbound board do not.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "/dev/ttyUSB0 , \"FT232R USB UART (FTDI)\" , "
                      "\"FTDIBUS\\COMPORT&VID_0403&PID_6001\" ftdi_sio 1-1",
                      "/dev/ttyUSB10 , \"Zelvor Serial Port (FTDI)\" , "
                      "\"FTDIBUS\\COMPORT&VID_0403&PID_8150\" ftdi_sio 1-4",
                      "/dev/ttyUSB3 , \"Zelvor Serial Port (FTDI)\" , "
                      "\"FTDIBUS\\COMPORT&VID_0403&PID_8150\" ftdi_sio 1-2",
                  }));
}

TEST(SysfsPortListTest, FindsEveryBoardInTextOrder) {
  const struct {
    const char* name;
    bool onMachine;
    std::function<void(FakeSysfs&)> setup;
    std::vector<std::string> expected;
  } cases[] = {
      {"no board", false, [](FakeSysfs&) {}, {}},
      {"the two boards of the machine, not the decoy nor the unbound one",
       true,
       [](FakeSysfs&) {},
       {"/dev/ttyUSB10", "/dev/ttyUSB3"}},
      {"a board behind cdc-acm and one whose node is in a folder of /dev",
       false,
       [](FakeSysfs& sys) {
         // The last argument selects the cdc-acm layout, with no folder for the port between
         // interface and tty.
         sys.AddTty(sys.AddUsbDevice("2-1", "0403", "8150", "Zelvor Serial Port"), "ttyACM0",
                    "cdc_acm", false);
         // Sysfs writes a slash in a device name as an exclamation mark, so pts!7 has to come back
         // as /dev/pts/7.
         sys.AddTty(sys.AddUsbDevice("2-2", "0403", "8150", "Zelvor Serial Port"), "pts!7",
                    "ftdi_sio");
       },
       {"/dev/pts/7", "/dev/ttyACM0"}},
      {"names that would lead out of /dev, or are no path",
       true,
       [](FakeSysfs& sys) {
         // With the marks turned into slashes, these names hold a ".." part or an empty one:
         // "pts!!7" has an empty part in the middle, "pts!" at its end and "!tty" at its start.
         // The boards behind them are otherwise valid, so the name alone must rule them out. The
         // name is also in the bus port, to keep the device folders distinct.
         for (const char* name : {"..!..!etc!passwd", "pts!..!..!tty9", "pts!!7", "pts!", "!tty"}) {
           sys.AddTty(sys.AddUsbDevice(std::string("3-") + name, "0403", "8150", "Zelvor"), name,
                      "ftdi_sio");
         }
       },
       {"/dev/ttyUSB10", "/dev/ttyUSB3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeSysfs> sys =
        c.onMachine ? std::make_unique<Machine>() : std::make_unique<FakeSysfs>();
    c.setup(*sys);
    // No callback is given, so these searches also show that an empty one is tolerated.
    SysfsPortList ports(sys->root(), {});
    EXPECT_EQ(ports.FindBoardPorts(), c.expected);
    // This is checked before FindBoardPort runs, so it is FindBoardPorts itself that must leave
    // the first port, or an empty name, in BoardPortName.
    EXPECT_EQ(ports.BoardPortName, c.expected.empty() ? "" : c.expected.front());
    EXPECT_EQ(ports.FindBoardPort(), !c.expected.empty());
  }
}

// The cases fix how the texts are put together. The description is the product with the maker in
// brackets, without the maker if the product already contains it, and the maker alone if there is
// no product. The hardware ID takes the FTDIBUS form under ftdi_sio and the USB form under the
// other drivers, with the digits in upper case, so 2e8a becomes VID_2E8A.
TEST(SysfsPortListTest, DescribesEachDeviceAsItsDriverWouldOnWindows) {
  const struct {
    const char* name;
    const char* vendor;
    const char* product;
    const char* productName;
    const char* manufacturer;
    const char* driver;
    bool usbSerial;
    const char* description;
    const char* hardwareId;
  } cases[] = {
      {"board on ftdi_sio", "0403", "8150", "Zelvor Serial Port", "FTDI", "ftdi_sio", true,
       "Zelvor Serial Port (FTDI)", "FTDIBUS\\COMPORT&VID_0403&PID_8150"},
      {"board on the generic driver", "0403", "8150", "Zelvor Serial Port", "", "usbserial_generic",
       true, "Zelvor Serial Port", "USB\\VID_0403&PID_8150"},
      {"cdc-acm, lower-case ids", "2e8a", "000a", "Pico", "Raspberry Pi", "cdc_acm", false,
       "Pico (Raspberry Pi)", "USB\\VID_2E8A&PID_000A"},
      {"maker already in the product", "10c4", "ea60", "Silicon Labs CP2102", "Silicon Labs",
       "cp210x", true, "Silicon Labs CP2102", "USB\\VID_10C4&PID_EA60"},
      {"no product string", "1a86", "7523", "", "QinHeng", "ch341", true, "QinHeng",
       "USB\\VID_1A86&PID_7523"},
      {"no strings at all", "1a86", "7523", "", "", "ch341", true, "", "USB\\VID_1A86&PID_7523"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSysfs sysfs;
    sysfs.AddTty(sysfs.AddUsbDevice("1-1", c.vendor, c.product, c.productName, c.manufacturer),
                 "ttyX0", c.driver, c.usbSerial);
    SysfsPortList ports(sysfs.root(), {});
    const auto found = ports.ListUsbSerialPorts();
    // The checks below index the first element, so the test has to stop here if nothing was found.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].PortName, "/dev/ttyX0");
    EXPECT_EQ(found[0].Description, c.description);
    EXPECT_EQ(found[0].HardwareId, c.hardwareId);
    EXPECT_EQ(found[0].Driver, c.driver);
  }
}

TEST(SysfsPortListTest, EachSearchStartsAfresh) {
  Machine machine;
  SysfsPortList ports(machine.root(), {});
  EXPECT_TRUE(ports.FindBoardPort());

  // This removes just the links in class/tty; the device folders stay on the bus.
  for (const char* tty : {"ttyUSB3", "ttyUSB10"}) fs::remove(machine.root() / "class/tty" / tty);
  // Without a product ID the formerly unbound device no longer matches. The two boards that lost
  // their ttys do, so the count below is two and not three, and leftovers from the first search
  // would raise it.
  fs::remove(machine.unbound / "idProduct");
  EXPECT_FALSE(ports.FindBoardPort());
  EXPECT_EQ(ports.BoardPortName, "");
  // Without their ttys the two boards are on the bus unbound.
  EXPECT_EQ(ports.UnboundBoards.size(), 2u);
}

TEST(SysfsPortListTest, ContentAndLinksThatAreNotWhatSysfsHolds) {
  FakeSysfs sysfs;
  const auto addBoard = [&](const std::string& busPort, const std::string& tty) {
    const fs::path device = sysfs.AddUsbDevice(busPort, "0403", "8150", "Zelvor Serial Port");
    sysfs.AddTty(device, tty, "ftdi_sio");
    return device;
  };
  // The device is complete and linked before its attribute is spoiled, so the bad ID is the sole
  // reason to reject it. "04031" would pass if only its first four digits were read.
  FakeSysfs::Write(addBoard("1-1", "ttyUSB1") / "idVendor", "zzzz\n");
  FakeSysfs::Write(addBoard("1-2", "ttyUSB2") / "idVendor", "04031\n");
  FakeSysfs::Write(addBoard("1-3", "ttyUSB3") / "idProduct", "");
  // The literal is split because "\050" would be read as one octal escape. The length of 5 keeps
  // the zero byte in the middle.
  FakeSysfs::Write(addBoard("1-4", "ttyUSB4") / "idProduct", std::string("81\0"
                                                                         "50",
                                                                         5));
  // A link that leads to itself, and one that leaves the tree.
  fs::create_directories(sysfs.root() / "class/tty/ttyLoop");
  // The target is the link's own name, so resolving it never reaches a folder and ends in an
  // error.
  fs::create_directory_symlink("device", sysfs.root() / "class/tty/ttyLoop/device");
  fs::create_directories(sysfs.root() / "class/tty/ttyOut");
  fs::create_directory_symlink("/", sysfs.root() / "class/tty/ttyOut/device");
  // A board in another tree: a link may lead there, the search may not.
  FakeSysfs elsewhere;
  // AddTty returns the tty's folder, whose device link leads to the valid board in the second
  // tree.
  const fs::path outside = elsewhere.AddTty(
      elsewhere.AddUsbDevice("1-9", "0403", "8150", "Zelvor Serial Port"), "ttyUSB9", "ftdi_sio");
  fs::create_directories(sysfs.root() / "class/tty/ttyUSB0");
  // The entry is called ttyUSB0 so that it would sort ahead of ttyUSB5 and become the board port
  // if the link were followed.
  fs::create_directory_symlink(fs::canonical(outside / "device"),
                               sysfs.root() / "class/tty/ttyUSB0/device");
  // A product string larger than any attribute, holding a zero and a second line.
  const fs::path big = addBoard("1-5", "ttyUSB5");
  // The reader is expected to keep 4096 characters of the megabyte, so the tail behind the zero is
  // never reached. The next board's short string shows that text ends at a zero: "Zelvor" is all
  // that remains.
  FakeSysfs::Write(big / "product", std::string(1 << 20, 'p') + std::string("\0tail\nmore", 10));
  const fs::path zero = addBoard("1-6", "ttyUSB6");
  FakeSysfs::Write(zero / "product", std::string("Zelvor\0Serial\nPort", 18));

  SysfsPortList ports(sysfs.root(), {});
  const auto found = ports.ListUsbSerialPorts();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].PortName, "/dev/ttyUSB5");
  EXPECT_EQ(found[0].Description, std::string(4096, 'p') + " (FTDI)");
  EXPECT_EQ(found[1].PortName, "/dev/ttyUSB6");
  EXPECT_EQ(found[1].Description, "Zelvor (FTDI)");
  EXPECT_TRUE(ports.FindBoardPort());
  EXPECT_EQ(ports.BoardPortName, "/dev/ttyUSB5");
}

TEST(SysfsPortListTest, NoTreeAtAll) {
  FakeSysfs sysfs;
  // Here the root itself does not exist; below, the root is there but its class folder is gone.
  // Both must give an ordinary negative answer and not an exception.
  SysfsPortList ports(sysfs.root() / "missing", {});
  EXPECT_FALSE(ports.FindBoardPort());
  EXPECT_TRUE(ports.UnboundBoards.empty());
  fs::remove_all(sysfs.root() / "class");
  SysfsPortList bare(sysfs.root(), {});
  EXPECT_FALSE(bare.FindBoardPort());
}

TEST(SysfsPortListTest, ThePlatformSearcherReadsTheTreeNamedByTheEnvironment) {
  Machine machine;
  // The environment belongs to the whole process, so the variable is set only around creating the
  // searcher and searching. It is cleared before the results are checked, and DefaultRoot must
  // then fall back to /sys.
  ASSERT_EQ(::setenv(SysfsRootVariable, machine.root().c_str(), 1), 0);
  const auto searcher = CreateBoardSearcher({});
  const bool found = searcher->FindBoardPort();
  ::unsetenv(SysfsRootVariable);
  EXPECT_TRUE(found);
  EXPECT_EQ(searcher->BoardPortName, "/dev/ttyUSB10");
  EXPECT_EQ(SysfsPortList::DefaultRoot(), fs::path("/sys"));
}

}  // namespace
}  // namespace zelvor::testing
