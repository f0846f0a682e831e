#include "sim/BoardReport.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace zelvor::sim {

namespace {

constexpr std::uint32_t EepromHexBase = 0xF00000;
constexpr std::uint32_t BytesPerRecord = 16;

bool Programmed(std::uint16_t cell) { return cell != SimBoard::Unwritten && cell != 0xFF; }

// Writes one record: length, address, type, data, then the two's complement of the byte sum, so a
// whole record adds up to 0 modulo 256. The end record has only its type 0x01 in the sum, so its
// checksum is 0x100 - 0x01 = 0xFF and the line reads :00000001FF.
void AppendRecord(std::string& out, std::uint8_t type, std::uint16_t address,
                  const std::vector<std::uint8_t>& data) {
  char field[8];
  // Narrowing to eight bits keeps only the low byte of the address here; its high byte is added by
  // the shift.
  std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + address + type);
  std::snprintf(field, sizeof field, ":%02X", static_cast<unsigned>(data.size()));
  out += field;
  std::snprintf(field, sizeof field, "%04X%02X", static_cast<unsigned>(address),
                static_cast<unsigned>(type));
  out += field;
  for (std::uint8_t b : data) {
    std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(b));
    out += field;
    sum = static_cast<std::uint8_t>(sum + b);
  }
  std::snprintf(field, sizeof field, "%02X\n", static_cast<unsigned>(std::uint8_t(0x100 - sum)));
  out += field;
}

}  // namespace

std::string ProgrammedImageAsIntelHex(const SimBoard& board) {
  std::map<std::uint32_t, std::uint8_t> cells;
  for (std::uint32_t a = 0; a < SimBoard::ProgramMemorySize; ++a) {
    if (Programmed(board.ProgramMemory()[a])) cells[a] = board.ProgramMemory()[a] & 0xFF;
  }
  for (std::uint32_t e = 0; e < SimBoard::EepromSize; ++e) {
    if (Programmed(board.Eeprom()[e])) cells[EepromHexBase + e] = board.Eeprom()[e] & 0xFF;
  }

  std::string out;
  // Readers assume upper address 0 until told otherwise, so program memory needs no type 0x04
  // record; the first EEPROM cell brings one with 0x00F0.
  std::uint32_t upper = 0;
  auto it = cells.begin();
  while (it != cells.end()) {
    const std::uint32_t start = it->first;
    if ((start >> 16) != upper) {
      upper = start >> 16;
      AppendRecord(out, 0x04, 0,
                   {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
    }
    // A record holds a run of neighbouring cells within one 16-byte line.
    std::vector<std::uint8_t> data;
    std::uint32_t next = start;
    // The run ends at a gap or at a multiple of 16. Cells 0x000E to 0x0013 give one record of two
    // bytes at 0x000E and one of four at 0x0010. The test for next == start lets a run begin on a
    // multiple of 16.
    while (it != cells.end() && it->first == next && data.size() < BytesPerRecord &&
           (next >> 16) == upper && (next == start || next % BytesPerRecord != 0)) {
      data.push_back(it->second);
      ++next;
      ++it;
    }
    AppendRecord(out, 0x00, static_cast<std::uint16_t>(start), data);
  }
  AppendRecord(out, 0x01, 0, {});
  return out;
}

std::string DescribeBoard(const SimBoard& board) {
  std::uint32_t programmed = 0;
  std::uint32_t lowest = SimBoard::ProgramMemorySize;
  std::uint32_t highest = 0;
  for (std::uint32_t a = 0; a < SimBoard::ProgramMemorySize; ++a) {
    if (!Programmed(board.ProgramMemory()[a])) continue;
    ++programmed;
    if (a < lowest) lowest = a;
    highest = a;
  }
  std::uint32_t eeprom = 0;
  for (std::uint16_t cell : board.Eeprom()) eeprom += Programmed(cell) ? 1 : 0;

  std::ostringstream text;
  text << "Simulated board: " << board.Handshakes() << " handshake(s), " << board.CodeFrames()
       << " code frame(s), " << board.EepromFrames() << " EEPROM frame(s) accepted, "
       << board.RefusedFrames() << " refused.\n";
  if (board.ZeroAnswers() > 0) {
    text << "Handshakes answered with 0x00 first: " << board.ZeroAnswers() << ".\n";
  }
  char range[64] = "";
  if (programmed > 0) {
    std::snprintf(range, sizeof range, " between 0x%04X and 0x%04X", lowest, highest);
  }
  text << "Program memory: " << programmed << " byte(s) programmed" << range << ".\n";
  text << "EEPROM: " << eeprom << " byte(s) programmed.\n";
  return text.str();
}

}  // namespace zelvor::sim
