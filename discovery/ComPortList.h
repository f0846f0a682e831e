#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/BoardSearcher.h"
#include "discovery/CommaText.h"
#include "platform/Registry.h"

namespace zelvor {

// Both paths are from HKEY_LOCAL_MACHINE.
inline constexpr std::string_view SerialCommKey = "hardware\\devicemap\\serialcomm";
inline constexpr std::string_view EnumKey = "SYSTEM\\CurrentControlSet\\Enum";

inline constexpr std::string_view PortsClass = "Ports";
inline constexpr std::string_view BoardDescription = "Zelvor Serial Port";
// The board's FTDI converter as its driver names it: vendor 0403, product 8150.
inline constexpr std::string_view BoardHardwareId = "FTDIBUS\\COMPORT&VID_0403&PID_8150";

using TextList = std::vector<std::string>;
// The latency timer of each port whose driver records one, in milliseconds.
using PortLatencies = std::map<std::string, unsigned>;

// Rows are not escaped: a description holding a double quote splits
// differently when the row is read back, and the join takes that as it comes.
std::string DeviceRow(std::string_view portName, std::string_view description,
                      std::string_view hardwareId);
std::string CandidateRow(std::string_view portName, std::string_view description,
                         std::string_view hardwareId);

// Finds the board's COM port in the registry. Nothing is kept between searches
// but BoardPortName; every search reads the registry afresh.
class ComPortList : public BoardSearcher {
 public:
  ComPortList(std::unique_ptr<platform::Registry> registry, std::function<void()> pumpMessages);

  // The first candidate, in the port name list's order, whose hardware ID is
  // the board's.
  bool FindBoardPort() override;
  // Every such candidate. A candidate row that does not read back as three
  // fields ends the search with none, as it does FindBoardPort's.
  std::vector<std::string> FindBoardPorts() override;
  // The present ports, each with the description and hardware ID of the
  // first device row that names it (empty when none does).
  std::vector<PortRow> ListPorts() override;
  std::string HowToLowerLatency(const PortRow& row) const override;

  // Replaces pList with the present ports' names, sorted, each once; pumps
  // messages once after each name read.
  int ListSerialCommPorts(TextList& pList);
  // Appends a device row for each port name under a "Ports" instance.
  int ListPortDevices(TextList& pList);
  // Appends a candidate row for each device row on a present port whose
  // description names the board; 0 after a failure.
  int ListBoardCandidates(TextList& pList);

 private:
  // ListPortDevices, also collecting the ports' latency timers when asked.
  int WalkPortDevices(TextList& pList, PortLatencies* latencies);
  // The board's ports among the candidates, up to the first when firstOnly;
  // false when a candidate row is not what a candidate row should be.
  bool CollectBoardPorts(TextList& found, bool firstOnly);

  std::unique_ptr<platform::Registry> registry_;
  std::function<void()> pumpMessages_;
};

}  // namespace zelvor
