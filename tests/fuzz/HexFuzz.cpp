// The check and load passes over any bytes, then everything the transfer
// and the wire model derive from the images, and the inspection, whose idea
// of every cell must be what the load pass stored.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "download/HexInspect.h"
#include "download/HexReader.h"
#include "download/WireModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zelvor::MemoryLineSource source(bytes);
  zelvor::CheckHexLines(source);
  zelvor::MemoryImages images;
  int lines = 0;
  const auto loaded = zelvor::LoadHexLines(source, images, [&lines] { return ++lines > 100000; });
  const zelvor::HexInspection inspection = zelvor::InspectHexLines(source);
  if (inspection.Writable() && lines <= 100000 &&
      (inspection.fileCode != images.CodeBuffer || inspection.fileEeprom != images.DataBuffer)) {
    __builtin_trap();
  }
  images.RelocateResetVector();
  if (inspection.Writable() && lines <= 100000 &&
      inspection.images.CodeBuffer != images.CodeBuffer) {
    __builtin_trap();
  }
  zelvor::EstimateWireTime(images, loaded.eepromSeen, zelvor::WireTimings{});
  // The images keep their sizes and their cell encoding, whatever the file said.
  if (images.CodeBuffer.size() != zelvor::CodeBufferSize ||
      images.DataBuffer.size() != zelvor::DataBufferSize || images.UpperAddress > 0xFF) {
    __builtin_trap();
  }
  for (std::uint16_t cell : images.DataBuffer) {
    if (cell != zelvor::EmptyCell && cell > 0xFF) __builtin_trap();
  }
  return 0;
}
