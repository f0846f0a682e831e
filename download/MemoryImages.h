#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvor {

inline constexpr std::uint32_t CodeBufferSize = 0x20000;
inline constexpr std::uint32_t DataBufferSize = 0x400;
// EEPROM offsets 0..255 are sent, so these are the cells ClearBuffers empties.
inline constexpr std::uint32_t EepromCellsSent = 256;
inline constexpr std::uint16_t EmptyCell = 0xFFFF;

// Records from here up to EepromAddressBase hold user ID and configuration
// bytes; the bound itself still counts as code.
inline constexpr std::uint32_t ConfigAddressBase = 0x200000;
inline constexpr std::uint32_t EepromAddressBase = 0xF00000;
// Of an EEPROM record's address, only these bits pick the cell.
inline constexpr std::uint32_t EepromOffsetMask = 0xFFFF;

// Where cells 0..7 of the file are moved, and the highest address at which a
// code frame may start.
inline constexpr std::uint32_t VectorCopyAddress = 0x7F38;
// Sets bit 6 of 0xFD3 and of 0xF9B, then jumps to 0x7F40, just above the copy.
inline constexpr std::uint8_t ResetVectorCode[8] = {0xD3, 0x8C, 0x9B, 0x8C, 0xA0, 0xEF, 0x3F, 0xF0};

constexpr bool CellEmpty(std::uint16_t cell) { return (cell >> 8) == 0xFF; }

// Empty images to start from. Copying one is a single block move, where
// filling cell by cell takes a step per cell (and, in the fuzz build, a traced
// comparison per cell, which made most of a fuzzed input's time).
const std::vector<std::uint16_t>& EmptyCodeImage();
const std::vector<std::uint16_t>& EmptyDataImage();

// The program to be written: the code image, the EEPROM image and the upper
// address of the reader. Cells hold a byte 0x00..0xFF when filled; a high
// byte of 0xFF marks them empty.
struct MemoryImages {
  std::vector<std::uint16_t> CodeBuffer = EmptyCodeImage();
  std::vector<std::uint16_t> DataBuffer = EmptyDataImage();
  // Upper part of the linear address from the last extended-address record.
  std::uint16_t UpperAddress = 0;

  // Empties the code image and every EEPROM cell that is sent.
  void ClearBuffers();
  // Store the record's data bytes from the given cell on; cells the images
  // have no room for are dropped (they would never be sent anyway).
  void BuildCodeBuffer(std::string_view pLineBuffer, std::uint32_t pAddress);
  // Only the low 16 bits of the address pick the first EEPROM cell.
  void BuildDataBuffer(std::string_view pLineBuffer, std::uint32_t pAddress);
  // Moves cells 0..7 to VectorCopyAddress and puts ResetVectorCode in their place.
  void RelocateResetVector();
};

// Fields of a HEX line at fixed character positions. A field takes its default
// when any of its characters is missing or is not a hexadecimal digit.
std::uint32_t HexField(std::string_view line, std::size_t position, std::size_t length,
                       std::uint32_t fallback);
inline std::uint32_t RecordByteCount(std::string_view line) { return HexField(line, 1, 2, 1); }
inline std::uint32_t RecordAddress(std::string_view line) { return HexField(line, 3, 4, 2); }
inline std::uint8_t RecordDataByte(std::string_view line, std::uint32_t index) {
  return static_cast<std::uint8_t>(HexField(line, 9 + 2 * std::size_t{index}, 2, 0));
}
// Only the low byte of an extended-address record's value counts.
inline std::uint16_t RecordUpperAddress(std::string_view line) {
  return static_cast<std::uint16_t>(HexField(line, 11, 2, 0));
}
// Compared as text; a line too short for it gives a shorter text.
inline std::string_view RecordType(std::string_view line) {
  return line.size() > 7 ? line.substr(7, 2) : std::string_view{};
}
// No field reaches further: the data of a 255-byte record ends at character
// 9 + 2 * 255, and the checksum after it is never read.
inline constexpr std::size_t LongestUsefulLine = 9 + 2 * 255 + 2;

}  // namespace zelvor
