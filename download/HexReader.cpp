#include <algorithm>

#include "download/Images.h"
#include "download/ProcessState.h"
#include "download/TfrmBootloader.h"

namespace zelvor {

std::array<std::uint16_t, CodeBufferSize> CodeBuffer = [] {
  std::array<std::uint16_t, CodeBufferSize> cells;
  cells.fill(EmptyCell);
  return cells;
}();
std::array<std::uint16_t, DataBufferSize> DataBuffer = [] {
  std::array<std::uint16_t, DataBufferSize> cells;
  cells.fill(EmptyCell);
  return cells;
}();
std::uint16_t UpperAddress = 0;

std::string BoardPortName;
bool ComPortOpen = false;
bool HexFileOpen = false;
bool ErrorShown = false;

void ClearBuffers() {
  CodeBuffer.fill(EmptyCell);
  std::fill_n(DataBuffer.begin(), EepromCellsSent, EmptyCell);
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Records may name cells the images have no room for; those are dropped
// rather than written past the end (they would never be sent anyway).
template <std::size_t N>
void StoreRecordBytes(std::array<std::uint16_t, N>& image, std::string_view line,
                      std::uint32_t start) {
  const std::uint32_t count = RecordByteCount(line);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t cell = std::uint64_t{start} + i;
    if (cell < N) image[cell] = RecordDataByte(line, i);
  }
}

}  // namespace

std::uint32_t HexField(std::string_view line, std::size_t position, std::size_t length,
                       std::uint32_t fallback) {
  if (position >= line.size() || line.size() - position < length) return fallback;
  std::uint32_t value = 0;
  for (char c : line.substr(position, length)) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return fallback;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

bool TfrmBootloader::ScanHexFile(HexTextReader& reader) {
  std::string line;
  while (!reader.AtEnd()) {
    if (!reader.ReadLine(line)) break;
    if (line.empty()) {
      DoError("Invalid HEX file length");
      return false;
    }
    if (line.front() != ':') {
      DoError("Invalid HEX file structure");
      return false;
    }
  }
  if (reader.Failed()) {
    DoError("Cannot Read HEX File");
    return false;
  }
  return true;
}

bool TfrmBootloader::LoadHexFile(HexTextReader& reader) {
  UpperAddress = 0;
  bool eepromSeen = false;
  if (!reader.Rewind()) return false;
  std::string line;
  while (!reader.AtEnd() && !mblnCloseButtonPressed) {
    if (!reader.ReadLine(line)) break;
    const std::string_view type = RecordType(line);
    if (type == "04") {
      UpperAddress = RecordUpperAddress(line);
      // The line after an extended-address record is taken as data whatever
      // its own type says; on the last line there is none to take.
      if (reader.AtEnd() || !reader.ReadLine(line)) break;
    } else if (type == "01") {
      break;
    }
    const std::uint32_t address = RecordAddress(line) + std::uint32_t{UpperAddress} * 0x10000;
    if (address > ConfigAddressBase && address < EepromAddressBase) continue;
    if (address >= EepromAddressBase) {
      eepromSeen = true;
      BuildDataBuffer(line, address);
    } else {
      BuildCodeBuffer(line, address);
    }
  }
  return eepromSeen;
}

void TfrmBootloader::BuildCodeBuffer(std::string_view pLineBuffer, std::uint32_t pAddress) {
  StoreRecordBytes(CodeBuffer, pLineBuffer, pAddress);
}

void TfrmBootloader::BuildDataBuffer(std::string_view pLineBuffer, std::uint32_t pAddress) {
  StoreRecordBytes(DataBuffer, pLineBuffer, pAddress & 0xFFFF);
}

}  // namespace zelvor
