#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "download/HexLineSource.h"
#include "download/Images.h"

namespace zelvor {

enum class HexCheck {
  Accepted,
  EmptyLine,    // "Invalid HEX file length"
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

// The check pass, from where the source stands: every line must begin with
// ':'. Nothing else of a line is looked at.
HexCheckResult CheckHexLines(HexLineSource& source);

struct HexLoadResult {
  bool eepromSeen = false;
  // The source could not be read again, or a read failed on the way.
  bool readFailed = false;
};

// The load pass: reads the source again from its first line into the images
// until the end record, the end of the source, or until cancelled() says so
// before a line.
HexLoadResult LoadHexLines(HexLineSource& source, MemoryImages& images,
                           const std::function<bool()>& cancelled);

}  // namespace zelvor
