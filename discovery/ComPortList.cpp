/*
 * Finds the board's serial port by joining two views of the registry: the port names under
 * SerialCommKey, and the device instances under EnumKey that carry a description and a hardware
 * ID. Both searches go through CollectBoardPorts, which filters the joined rows by hardware ID,
 * while ListPorts does its own join so that ports without a device row are shown too. Rows travel
 * between the steps as comma-separated text that SplitCommaText takes apart again, so field order
 * matters: port name, description, hardware ID. The public searches catch standard exceptions and
 * fall back to what their result allows.
 */
#include "discovery/ComPortList.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "discovery/PortNameList.h"
#include "discovery/RegistryReader.h"
#include "discovery/RegistryText.h"

namespace zelvor {
namespace {

std::string JoinKeyPath(std::string_view parent, std::string_view child) {
  std::string path(parent);
  path += '\\';
  path += child;
  return path;
}

int Count(const TextList& list) { return static_cast<int>(list.size()); }

// The FTDI driver's latency timer, a DWORD beside PortName; nothing when the
// value is missing or of another size.
std::optional<unsigned> LatencyTimer(RegistryReader& reg) {
  const std::vector<std::uint8_t> data = reg.ReadRaw("LatencyTimer");
  if (data.size() != 4) return std::nullopt;
  // The lowest byte comes first, so 10 00 00 00 in hex gives 16. The top byte is made unsigned
  // before its shift, because shifting a value of 128 or more by 24 would not fit a signed 32-bit
  // int.
  return static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16)) |
         (static_cast<unsigned>(data[3]) << 24);
}

// One device instance: rows for its subkeys when it is a port with a
// description. A failure passes over the rest of the instance.
void AddInstanceRows(RegistryReader& reg, const std::string& instancePath, TextList& pList,
                     PortLatencies* latencies) {
  if (!reg.OpenKeyReadOnly(instancePath)) return;
  const auto deviceClass = reg.ReadString("Class");
  if (!deviceClass || *deviceClass != PortsClass) return;
  const auto description = reg.ReadString("DeviceDesc");
  if (!description) return;
  // HardWareID is a REG_MULTI_SZ, which text reading refuses; only its first
  // string names the device.
  const std::string hardwareId = CleanHardwareId(FirstRegistryString(reg.ReadRaw("HardWareID")));
  if (description->empty()) return;

  // Reads go to the key reg opened last, so everything needed from the instance, these names
  // included, must be fetched before the loop opens the first subkey.
  const auto subkeys = reg.GetKeyNames();
  if (!subkeys) return;
  for (const std::string& subkey : *subkeys) {
    if (!reg.OpenKeyReadOnly(JoinKeyPath(instancePath, subkey))) continue;
    const auto portName = reg.ReadString("PortName");
    if (portName && !portName->empty()) {
      pList.push_back(DeviceRow(*portName, *description, hardwareId));
      if (latencies != nullptr) {
        // The first timer found for a port name stays; a later instance with the same name does
        // not replace it.
        if (const auto latency = LatencyTimer(reg)) latencies->try_emplace(*portName, *latency);
      }
    }
  }
}

}  // namespace

// COM3 with description Serial and ID X becomes COM3 , "Serial" , "X". The readers of these rows
// take the fields by position, so a change of order here must be made there as well.
std::string DeviceRow(std::string_view portName, std::string_view description,
                      std::string_view hardwareId) {
  std::string row(portName);
  row += " , \"";
  row += description;
  row += "\" , \"";
  row += hardwareId;
  row += '"';
  return row;
}

std::string CandidateRow(std::string_view portName, std::string_view description,
                         std::string_view hardwareId) {
  std::string row(portName);
  row += ",\"";
  row += description;
  row += "\",\"";
  row += hardwareId;
  row += '"';
  return row;
}

ComPortList::ComPortList(std::unique_ptr<platform::Registry> registry,
                         std::function<void()> pumpMessages)
    : registry_(std::move(registry)), pumpMessages_(std::move(pumpMessages)) {}

// Replaces what pList held, unlike ListPortDevices, which appends. A key that does not open gives
// an empty list and 0.
int ComPortList::ListSerialCommPorts(TextList& pList) {
  TextList names;
  RegistryReader reg(*registry_);
  if (reg.OpenKeyReadOnly(SerialCommKey)) {
    const auto valueNames = reg.GetValueNames();
    for (const std::string& valueName : valueNames.value_or(TextList{})) {
      auto portName = reg.ReadString(valueName);
      // One value that cannot be read as text ends the listing; the names gathered before it are
      // kept.
      if (!portName) break;
      InsertByPortName(
          names, std::move(*portName), [](const std::string& name) -> const auto& { return name; });
      if (pumpMessages_) pumpMessages_();
    }
  }
  pList = std::move(names);
  return Count(pList);
}

int ComPortList::ListPortDevices(TextList& pList) { return WalkPortDevices(pList, nullptr); }

// Goes down three levels, enumerator, device and instance, building full paths because the one
// reader moves to a new key at each step. latencies may be null when the caller wants rows only.
// The count returned includes rows already in pList.
int ComPortList::WalkPortDevices(TextList& pList, PortLatencies* latencies) {
  RegistryReader reg(*registry_);
  if (!reg.OpenKeyReadOnly(EnumKey)) return Count(pList);
  const auto enumerators = reg.GetKeyNames();
  if (!enumerators) return Count(pList);

  for (const std::string& enumerator : *enumerators) {
    const std::string enumeratorPath = JoinKeyPath(EnumKey, enumerator);
    if (!reg.OpenKeyReadOnly(enumeratorPath)) continue;
    const auto devices = reg.GetKeyNames();
    // This ends the whole walk with the rows found so far, whereas a device whose instances cannot
    // be listed is merely skipped.
    if (!devices) break;
    for (const std::string& device : *devices) {
      const std::string devicePath = JoinKeyPath(enumeratorPath, device);
      if (!reg.OpenKeyReadOnly(devicePath)) continue;
      const auto instances = reg.GetKeyNames();
      if (!instances) continue;
      for (const std::string& instance : *instances) {
        AddInstanceRows(reg, JoinKeyPath(devicePath, instance), pList, latencies);
      }
    }
  }
  return Count(pList);
}

// The outer loop runs over the ports, so candidates come out in port order whatever the order of
// the devices. A port named by two matching devices yields two rows.
int ComPortList::ListBoardCandidates(TextList& pList) {
  TextList ports;
  TextList devices;
  ListSerialCommPorts(ports);
  ListPortDevices(devices);

  for (const std::string& port : ports) {
    for (const std::string& row : devices) {
      const auto fields = SplitCommaText(row);
      if (fields.empty() || fields[0] != port) continue;
      // A matching row with too few fields gives up the search: the caller goes by the count of 0,
      // not by what pList already holds.
      if (fields.size() < 2) return 0;
      if (fields[1].find(BoardDescription) == std::string::npos) continue;
      if (fields.size() < 3) return 0;
      pList.push_back(CandidateRow(port, fields[1], fields[2]));
    }
  }
  return Count(pList);
}

// False means a malformed candidate row, not that no board was found; without candidates the
// result is true and found stays as it was.
bool ComPortList::CollectBoardPorts(TextList& found, bool firstOnly) {
  TextList candidates;
  if (ListBoardCandidates(candidates) == 0) return true;
  for (const std::string& row : candidates) {
    const auto fields = SplitCommaText(row);
    if (fields.size() < 3) return false;
    // The hardware ID must match exactly, while the description only had to contain
    // BoardDescription.
    if (fields[2] != BoardHardwareId) continue;
    // Two instances may name one port; it is still one board to write.
    if (std::find(found.begin(), found.end(), fields[0]) == found.end()) found.push_back(fields[0]);
    // Reached only after a match, so firstOnly stops at the first board, not at the first
    // candidate.
    if (firstOnly) break;
  }
  return true;
}

bool ComPortList::FindBoardPort() {
  BoardPortName.clear();
  // Registry data is outside input: a value too large to hold ends the search
  // like any other failure instead of escaping into the window's handler.
  try {
    TextList found;
    // The name is set only once the collecting has succeeded, so a failed search leaves it empty
    // and the result false.
    if (CollectBoardPorts(found, true) && !found.empty()) BoardPortName = found.front();
  } catch (const std::exception&) {
    BoardPortName.clear();
    return false;
  }
  return !BoardPortName.empty();
}

std::vector<std::string> ComPortList::FindBoardPorts() {
  BoardPortName.clear();
  TextList found;
  try {
    // A malformed row discards the ports found before it too, so the list is either complete or
    // empty.
    if (!CollectBoardPorts(found, false)) found.clear();
  } catch (const std::exception&) {
    found.clear();
  }
  if (!found.empty()) BoardPortName = found.front();
  return found;
}

std::string ComPortList::HowToLowerLatency(const PortRow& row) const {
  return "In the Device Manager, open " + row.port +
         " under Ports, then Port Settings, Advanced, and set Latency Timer (msec) to 1.";
}

std::vector<BoardSearcher::PortRow> ComPortList::ListPorts() {
  std::vector<PortRow> rows;
  try {
    TextList names;
    TextList devices;
    PortLatencies latencies;
    ListSerialCommPorts(names);
    WalkPortDevices(devices, &latencies);
    for (const std::string& name : names) {
      // A port with no device row is still listed, with empty texts and no latency.
      PortRow row{name, {}, {}, {}};
      if (const auto it = latencies.find(name); it != latencies.end()) row.latencyMs = it->second;
      for (const std::string& device : devices) {
        const auto fields = SplitCommaText(device);
        // The first device row naming the port supplies the texts; shorter rows are passed over
        // here instead of ending the search.
        if (fields.size() >= 3 && fields[0] == name) {
          row.description = fields[1];
          row.hardwareId = fields[2];
          break;
        }
      }
      rows.push_back(std::move(row));
    }
  } catch (const std::exception&) {
    // Registry data too large to hold: the rows made so far are all there is.
  }
  return rows;
}

}  // namespace zelvor
