#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Cells hold a byte 0x00..0xFF when filled; a high byte of 0xFF marks them empty.
extern std::array<std::uint16_t, CodeBufferSize> CodeBuffer;
extern std::array<std::uint16_t, DataBufferSize> DataBuffer;
// Upper part of the linear address from the last extended-address record.
extern std::uint16_t UpperAddress;

constexpr bool CellEmpty(std::uint16_t cell) { return (cell >> 8) == 0xFF; }

void ClearBuffers();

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

}  // namespace zelvor
