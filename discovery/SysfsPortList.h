#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/BoardSearcher.h"

namespace zelvor {

// The board's converter on the USB bus. Linux keeps no driver description
// to match, so these two numbers alone pick the board.
inline constexpr std::uint16_t BoardVendorId = 0x0403;
inline constexpr std::uint16_t BoardProductId = 0x8150;

// Moves the sysfs root, for tests that lay out a tree of their own.
inline constexpr char SysfsRootVariable[] = "ZELVOR_SYSFS_ROOT";

// A tty whose device is an interface of a USB device.
struct UsbSerialPort {
  std::string PortName;  // "/dev/" and the tty's name
  // The USB product string, with the manufacturer beside it when the product
  // does not already name it.
  std::string Description;
  // As the Windows drivers write it: "FTDIBUS\COMPORT&VID_xxxx&PID_yyyy" for
  // a device bound to ftdi_sio, "USB\VID_xxxx&PID_yyyy" for any other.
  std::string HardwareId;
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::string Driver;               // of the interface; empty when none is bound
  std::filesystem::path UsbDevice;  // the device's directory, links resolved
  // The converter's latency timer, where the driver shows it (ftdi_sio).
  std::optional<unsigned> LatencyTimerMs;
};

// A board on the bus without a tty: no driver has taken its product ID, so
// ftdi_sio has to be told of it before the port appears.
struct UnboundBoard {
  std::filesystem::path UsbDevice;  // links resolved, such as /sys/devices/.../usb1/1-3
  std::string Serial;
};

// Finds the board among the USB serial ports that sysfs lists.
class SysfsPortList : public BoardSearcher {
 public:
  SysfsPortList(std::filesystem::path sysfsRoot, std::function<void()> pumpMessages);

  // SysfsRootVariable when it is set, /sys otherwise.
  static std::filesystem::path DefaultRoot();

  // The first port in ListUsbSerialPorts' order whose device is the board's.
  // Fills UnboundBoards afresh too.
  bool FindBoardPort() override;
  // Every such port; fills UnboundBoards afresh too.
  std::vector<std::string> FindBoardPorts() override;
  std::vector<PortRow> ListPorts() override;
  std::string HowToLowerLatency(const PortRow& row) const override;
  // Every board of ListUnboundBoards, with how to give it a port.
  std::vector<std::string> PortlessBoards() override;

  // Sorted by port name as the registry's port names are, each once; pumps
  // messages once after each tty looked at.
  std::vector<UsbSerialPort> ListUsbSerialPorts();
  // Boards on the bus that none of ports belongs to, by their path.
  std::vector<UnboundBoard> ListUnboundBoards(const std::vector<UsbSerialPort>& ports);

  std::vector<UnboundBoard> UnboundBoards;

 private:
  std::filesystem::path root_;
  std::function<void()> pumpMessages_;
};

}  // namespace zelvor
