/*
 * Finds USB serial ports by walking sysfs, and picks out the board by its vendor and product
 * numbers. Each entry of class/tty is resolved to its real directory, from which the code climbs
 * to the USB device and reads the identity, texts, driver and latency timer there. A search first
 * collects the ports, then goes through the USB bus for boards that none of those ports belongs
 * to, matching the two by resolved device path. Its results stay in BoardPortName and
 * UnboundBoards, and PortlessBoards words its notes from the latter, so a search has to come
 * before it.
 */
#include "discovery/SysfsPortList.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <system_error>

#include "discovery/PortNameList.h"

namespace zelvor {
namespace fs = std::filesystem;

namespace {

// A sysfs attribute never holds more than a page; a longer file is not one.
constexpr std::size_t MaxAttributeSize = 4096;
constexpr char FtdiDriver[] = "ftdi_sio";

// The attribute's first line, read no further than the bytes the read gave.
std::string ReadAttribute(const fs::path& path) {
  // A file that cannot be opened reads as empty text, so callers cannot tell a missing attribute
  // from an empty one.
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::array<char, MaxAttributeSize> buffer;
  file.read(buffer.data(), buffer.size());
  // Reading a file shorter than the buffer sets the stream's fail state, so the byte count, not
  // that state, tells what arrived.
  const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
  std::string text(buffer.data(), std::min(got, buffer.size()));
  // The explicit length 3 keeps the zero character in the search set. Without a match the position
  // is npos, which erase would throw on; capped at the size, it erases nothing.
  text.erase(std::min(text.find_first_of(std::string_view("\0\n\r", 3)), text.size()));
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

// idVendor and idProduct: four hexadecimal digits, any case.
std::optional<std::uint16_t> ReadUsbId(const fs::path& path) {
  // The length check refuses what from_chars alone would accept: "403" parses, but is not four
  // digits.
  const std::string text = ReadAttribute(path);
  std::uint16_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
  if (text.size() != 4 || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return id;
}

bool IsUsbDevice(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "idVendor", ec) && fs::is_regular_file(dir / "idProduct", ec);
}

// Compares whole path components, so /sys2/x is not within /sys as a plain text prefix would have
// it. The root itself counts as within.
bool Within(const fs::path& path, const fs::path& root) {
  const auto [rootEnd, pathEnd] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

std::string HexId(std::uint16_t id) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", id);
  return text;
}

// Product "USB UART" by "Acme" gives "USB UART (Acme)"; with both empty the description is empty.
// The search for the maker's name minds case.
std::string Describe(const std::string& product, const std::string& manufacturer) {
  if (product.empty()) return manufacturer;
  if (manufacturer.empty() || product.find(manufacturer) != std::string::npos) return product;
  return product + " (" + manufacturer + ")";
}

}  // namespace

SysfsPortList::SysfsPortList(fs::path sysfsRoot, std::function<void()> pumpMessages)
    : root_(std::move(sysfsRoot)), pumpMessages_(std::move(pumpMessages)) {}

// A variable set to empty text counts as unset.
fs::path SysfsPortList::DefaultRoot() {
  const char* root = std::getenv(SysfsRootVariable);
  return root && *root ? fs::path(root) : fs::path("/sys");
}

namespace {

// The kernel names a device whose node lies in a folder under /dev with '!'
// for each '/' ("pts!3" for /dev/pts/3); a name that would lead out of /dev
// names no device.
std::optional<std::string> DeviceNode(std::string name) {
  std::replace(name.begin(), name.end(), '!', '/');
  if (name.empty() || name.front() == '/' || name.back() == '/' ||
      name.find("//") != std::string::npos) {
    return std::nullopt;
  }
  // Checked after the replacement, so "..!mem", which has become "../mem", is refused.
  for (const auto& part : fs::path(name)) {
    if (part == "." || part == "..") return std::nullopt;
  }
  return "/dev/" + name;
}

// Gives nothing for a tty that is not a USB port. The root must already be resolved, because it is
// compared with resolved paths.
std::optional<UsbSerialPort> ReadUsbSerialPort(const fs::path& root, const std::string& ttyName) {
  const auto node = DeviceNode(ttyName);
  if (!node) return std::nullopt;
  std::error_code ec;
  const fs::path deviceDir = fs::canonical(root / "class" / "tty" / ttyName / "device", ec);
  if (ec) return std::nullopt;

  // cdc-acm hangs the tty on the interface itself; the usb-serial drivers,
  // ftdi_sio among them, put a port device (ttyUSB0) in between.
  fs::path interfaceDir = deviceDir;
  fs::path usbDevice;
  // For .../1-3/1-3:1.0 the first step finds the device 1-3. For .../1-3/1-3:1.0/ttyUSB0 the first
  // step only moves interfaceDir up to 1-3:1.0, and the second finds 1-3. A tty nested deeper is
  // passed over.
  for (int step = 0; step < 2 && usbDevice.empty(); ++step) {
    const fs::path parent = interfaceDir.parent_path();
    if (parent == interfaceDir || !Within(parent, root)) return std::nullopt;
    if (IsUsbDevice(parent)) {
      usbDevice = parent;
    } else {
      interfaceDir = parent;
    }
  }
  if (usbDevice.empty()) return std::nullopt;

  const auto vendorId = ReadUsbId(usbDevice / "idVendor");
  const auto productId = ReadUsbId(usbDevice / "idProduct");
  if (!vendorId || !productId) return std::nullopt;

  UsbSerialPort port;
  port.PortName = *node;
  port.Description =
      Describe(ReadAttribute(usbDevice / "product"), ReadAttribute(usbDevice / "manufacturer"));
  port.VendorId = *vendorId;
  port.ProductId = *productId;
  // Only the last part of the link's target is used. Without a link Driver stays empty, and the
  // hardware ID takes the "USB\" form.
  const fs::path driver = fs::read_symlink(interfaceDir / "driver", ec);
  if (!ec) port.Driver = driver.filename().string();
  const std::string ids = "VID_" + HexId(port.VendorId) + "&PID_" + HexId(port.ProductId);
  port.HardwareId = port.Driver == FtdiDriver ? "FTDIBUS\\COMPORT&" + ids : "USB\\" + ids;
  port.UsbDevice = usbDevice;
  // ftdi_sio keeps the converter's latency timer on the port device.
  unsigned latency = 0;
  // Read from deviceDir, since interfaceDir may have moved up by now. A missing or partly numeric
  // timer leaves the field unset instead of 0.
  const std::string timer = ReadAttribute(deviceDir / "latency_timer");
  const auto [end, error] = std::from_chars(timer.data(), timer.data() + timer.size(), latency);
  if (!timer.empty() && error == std::errc() && end == timer.data() + timer.size()) {
    port.LatencyTimerMs = latency;
  }
  return port;
}

}  // namespace

std::vector<UsbSerialPort> SysfsPortList::ListUsbSerialPorts() {
  std::vector<UsbSerialPort> ports;
  std::error_code ec;
  const fs::path root = fs::canonical(root_, ec);
  if (ec) return ports;
  // An error while stepping ends the walk but keeps the ports found so far.
  for (fs::directory_iterator entry(root / "class" / "tty", ec), end; !ec && entry != end;
       entry.increment(ec)) {
    if (auto port = ReadUsbSerialPort(root, entry->path().filename().string())) {
      InsertByPortName(ports, std::move(*port),
                       [](const UsbSerialPort& p) -> const std::string& { return p.PortName; });
    }
    if (pumpMessages_) pumpMessages_();
  }
  return ports;
}

std::vector<UnboundBoard> SysfsPortList::ListUnboundBoards(
    const std::vector<UsbSerialPort>& ports) {
  std::vector<UnboundBoard> boards;
  std::error_code ec;
  const fs::path root = fs::canonical(root_, ec);
  if (ec) return boards;
  for (fs::directory_iterator entry(root / "bus" / "usb" / "devices", ec), end; !ec && entry != end;
       entry.increment(ec)) {
    // A separate error code, so that one broken link skips its entry without ending the loop
    // through ec.
    std::error_code linkError;
    const fs::path device = fs::canonical(entry->path(), linkError);
    if (linkError || !Within(device, root) || !IsUsbDevice(device)) continue;
    // An ID that cannot be read is an empty optional, which equals no number, so that device is
    // skipped too.
    if (ReadUsbId(device / "idVendor") != BoardVendorId ||
        ReadUsbId(device / "idProduct") != BoardProductId) {
      continue;
    }
    const bool hasPort = std::any_of(ports.begin(), ports.end(),
                                     [&](const UsbSerialPort& p) { return p.UsbDevice == device; });
    if (!hasPort) boards.push_back({device, ReadAttribute(device / "serial")});
  }
  std::sort(boards.begin(), boards.end(),
            [](const UnboundBoard& a, const UnboundBoard& b) { return a.UsbDevice < b.UsbDevice; });
  return boards;
}

bool SysfsPortList::FindBoardPort() { return !FindBoardPorts().empty(); }

std::vector<std::string> SysfsPortList::FindBoardPorts() {
  // Cleared first, so a failed search leaves no result of an earlier one behind.
  BoardPortName.clear();
  UnboundBoards.clear();
  std::vector<std::string> found;
  try {
    const auto ports = ListUsbSerialPorts();
    for (const UsbSerialPort& port : ports) {
      if (port.VendorId == BoardVendorId && port.ProductId == BoardProductId) {
        found.push_back(port.PortName);
      }
    }
    UnboundBoards = ListUnboundBoards(ports);
  } catch (const std::exception&) {
    // A failure in either listing reports no board, even when ports had already matched;
    // UnboundBoards is still empty then.
    found.clear();
  }
  // Text order decides: with boards on /dev/ttyUSB10 and /dev/ttyUSB2, ttyUSB10 is chosen.
  if (!found.empty()) BoardPortName = found.front();
  return found;
}

std::vector<BoardSearcher::PortRow> SysfsPortList::ListPorts() {
  std::vector<PortRow> rows;
  try {
    for (const UsbSerialPort& port : ListUsbSerialPorts()) {
      rows.push_back({port.PortName, port.Description, port.HardwareId, port.LatencyTimerMs});
    }
  } catch (const std::exception&) {
    // A tree that cannot be read further: the rows made so far are all there is.
  }
  return rows;
}

std::string SysfsPortList::HowToLowerLatency(const PortRow& row) const {
  // The driver's folder goes by the bare name: "/dev/ttyUSB0" becomes "ttyUSB0".
  const std::string name = std::filesystem::path(row.port).filename().string();
  return "zelvor asks the driver for 1 ms while it writes; to keep it at 1 ms for every program: "
         "'echo 1 | sudo tee /sys/bus/usb-serial/devices/" +
         name + "/latency_timer', or for good the udev rule that 'zelvor udev-rule' prints.";
}

// Reads nothing from sysfs: the notes describe the bus as the last search found it.
std::vector<std::string> SysfsPortList::PortlessBoards() {
  std::vector<std::string> notes;
  for (const UnboundBoard& board : UnboundBoards) {
    notes.push_back("A Zelvor board (USB 0403:8150" +
                    (board.Serial.empty() ? std::string() : ", serial " + board.Serial) + ") at " +
                    board.UsbDevice.string() +
                    " has no serial port yet: no driver has taken its product ID. Let ftdi_sio "
                    "take it with 'echo 0403 8150 | sudo tee "
                    "/sys/bus/usb-serial/drivers/ftdi_sio/new_id', or for good with the udev rule "
                    "that 'zelvor udev-rule' prints.");
  }
  return notes;
}

}  // namespace zelvor
