#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "download/HexLineSource.h"
#include "download/MemoryImages.h"

namespace zelvor {

enum class HexCheck {
  Accepted,
  EmptyLine,  // "Invalid HEX file length"
  // Not a single line: only the bootloader's jump would be sent, and the
  // board's program would be gone. "Invalid HEX file length" as well, for a
  // file without length.
  EmptyFile,
  NoStartCode,  // "Invalid HEX file structure"
  Unreadable,   // "Cannot Read HEX File"
};

struct HexCheckResult {
  HexCheck verdict = HexCheck::Accepted;
  // 1-based number of the line that decided a rejection.
  std::size_t line = 0;
};

// The status text a rejection earns; empty for an accepted file.
std::string HexCheckText(HexCheck verdict);
// What the rejection shows beside its text, when the text alone does not
// tell it; empty otherwise.
std::string HexCheckReason(HexCheck verdict);

// The check pass, from where the source stands: there must be a line, and
// every line must begin with ':'. Nothing else of a line is looked at.
HexCheckResult CheckHexLines(HexLineSource& source);

// What the load pass made of one line it read, told before the line's bytes
// are stored, for a caller that wants to explain the images. The line is the
// text as the reader keeps it and is valid only during the call.
enum class HexRecordUse {
  ExtendedAddress,  // sets the upper address; the next line is taken as data
  End,              // the end record: the load stops after it
  Code,             // its bytes go to the code image from address on
  Eeprom,           // its bytes go to the EEPROM image from address's low 16 bits on
  Skipped,          // configuration or ID words: not stored
};

struct HexRecordEvent {
  // 1-based, counting every line the load pass read.
  std::size_t lineNumber = 0;
  std::string_view line;
  // The whole line's length, line end excluded: more than line's size when
  // the reader kept only its start.
  std::uint64_t lineLength = 0;
  // Records the line hides behind carriage returns without a line feed.
  std::uint64_t hiddenRecords = 0;
  HexRecordUse use = HexRecordUse::Code;
  // For data: the record's address plus the upper address; else 0.
  std::uint32_t address = 0;
  // The line followed an extended-address record, so its own type was not
  // looked at.
  bool afterExtendedAddress = false;
};

using HexRecordObserver = std::function<void(const HexRecordEvent&)>;

struct HexLoadResult {
  bool eepromSeen = false;
  // The source could not be read again, or a read failed on the way.
  bool readFailed = false;
};

// The load pass: reads the source again from its first line into the images
// until the end record, the end of the source, or until cancelled() says so
// before a line. observe, when given, hears of every line read.
HexLoadResult LoadHexLines(HexLineSource& source, MemoryImages& images,
                           const std::function<bool()>& cancelled,
                           const HexRecordObserver& observe = {});

}  // namespace zelvor
