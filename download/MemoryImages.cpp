/*
 * Stores HEX records in the code and EEPROM images, empties them, and swaps in the reset vector.
 * RelocateResetVector belongs after the load, since it moves whatever cells 0..7 hold by then, and
 * must run once per load: a second run would overwrite the saved cells with ResetVectorCode.
 */
#include "download/MemoryImages.h"

#include <algorithm>

namespace zelvor {

namespace {

// Records may name cells the images have no room for; those are dropped
// rather than written past the end (they would never be sent anyway).
void StoreRecordBytes(std::vector<std::uint16_t>& image, std::string_view line,
                      std::uint32_t start) {
  const std::uint32_t count = RecordByteCount(line);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The sum is 64 bits wide, so a start near the top of the 32-bit range cannot wrap round to
    // cell 0.
    const std::uint64_t cell = std::uint64_t{start} + i;
    if (cell < image.size()) image[cell] = RecordDataByte(line, i);
  }
}

}  // namespace

const std::vector<std::uint16_t>& EmptyCodeImage() {
  static const std::vector<std::uint16_t> empty(CodeBufferSize, EmptyCell);
  return empty;
}

const std::vector<std::uint16_t>& EmptyDataImage() {
  static const std::vector<std::uint16_t> empty(DataBufferSize, EmptyCell);
  return empty;
}

void MemoryImages::ClearBuffers() {
  CodeBuffer = EmptyCodeImage();
  std::copy_n(EmptyDataImage().begin(), EepromCellsSent, DataBuffer.begin());
}

void MemoryImages::BuildCodeBuffer(std::string_view pLineBuffer, std::uint32_t pAddress) {
  StoreRecordBytes(CodeBuffer, pLineBuffer, pAddress);
}

void MemoryImages::BuildDataBuffer(std::string_view pLineBuffer, std::uint32_t pAddress) {
  // 0xF00010 becomes cell 0x10; 0xF00400 becomes 0x400, one past the last cell, and is dropped.
  StoreRecordBytes(DataBuffer, pLineBuffer, pAddress & EepromOffsetMask);
}

void MemoryImages::RelocateResetVector() {
  for (std::uint32_t i = 0; i < sizeof ResetVectorCode; ++i) {
    // The old cell must be copied before the next line overwrites it.
    CodeBuffer[VectorCopyAddress + i] = CodeBuffer[i];
    CodeBuffer[i] = ResetVectorCode[i];
  }
}

}  // namespace zelvor
