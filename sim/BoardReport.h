#pragma once

#include <string>

#include "sim/SimBoard.h"

namespace zelvor::sim {

// The board's memory as Intel HEX: program memory from address 0 and EEPROM
// from 0xF00000, like the files the program reads. Cells never written, and
// cells written with 0xFF, are left out, since on the chip both read as erased.
std::string ProgrammedImageAsIntelHex(const SimBoard& board);

// A few lines on what the board received and holds.
std::string DescribeBoard(const SimBoard& board);

}  // namespace zelvor::sim
