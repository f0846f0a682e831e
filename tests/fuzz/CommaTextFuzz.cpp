// Comma-text splitting over any text, and the search's join over registry
// rows made from the input: a line is either a present port name or a device
// instance "port|description|hardware ID".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "discovery/ComPortList.h"
#include "discovery/CommaText.h"
#include "tests/discovery/MemoryRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zelvor::SplitCommaText(text);

  auto registry = std::make_unique<zelvor::testing::MemoryRegistry>();
  registry->AddKey(zelvor::SerialCommKey);
  registry->AddKey(zelvor::EnumKey);
  std::size_t start = 0;
  int index = 0;
  while (start <= text.size() && index < 64) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
      registry->SetValue(zelvor::SerialCommKey, "\\Device\\P" + std::to_string(index),
                         zelvor::testing::SzValue(line));
    } else {
      const std::string_view rest = line.substr(bar + 1);
      const std::size_t second = rest.find('|');
      const std::string path =
          std::string(zelvor::EnumKey) + "\\FTDIBUS\\D" + std::to_string(index) + "\\0000";
      registry->SetValue(path, "Class", zelvor::testing::SzValue("Ports"));
      registry->SetValue(path, "DeviceDesc", zelvor::testing::SzValue(rest.substr(0, second)));
      registry->SetValue(path, "HardWareID",
                         zelvor::testing::MultiSzValue(
                             {second == std::string_view::npos ? "" : rest.substr(second + 1)}));
      registry->SetValue(path + "\\Device Parameters", "PortName",
                         zelvor::testing::SzValue(line.substr(0, bar)));
    }
    ++index;
    start = end + 1;
  }
  zelvor::ComPortList ports(std::move(registry), {});
  const bool found = ports.FindBoardPort();
  if (found == ports.BoardPortName.empty()) __builtin_trap();
  ports.ListPorts();
  return 0;
}
