#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "download/HexReader.h"
#include "download/HexText.h"
#include "download/MemoryImages.h"
#include "download/WireModel.h"

namespace zelvor {

// What a write of a HEX file would send, and every byte of the file that it
// would not send as written. The file goes through the engine's own check and
// load passes; the load pass's observer tells where each line went, so that
// the explanation cannot drift from what the write does.

// The bytes one record stores, as StoreRecordBytes reads them: RecordByteCount
// bytes (1 when the count is not hexadecimal), a byte that is not hexadecimal
// reading as 0x00.
std::vector<std::uint8_t> RecordBytes(std::string_view line);

// Why a byte of the file does not reach the board as written.
enum class DropReason {
  VectorArea,    // 0x7F38..0x7F3F: replaced by the program's first eight bytes
  BeyondFrames,  // above the last cell a code frame can reach
  Uncovered,     // below it, but no code frame covers the cell
  // Skipped as configuration, and the ID, configuration or device ID words
  // of the part are there (DeviceWordRanges): the board keeps its own.
  ConfigSkipped,
  // Skipped as configuration, but the part has no memory there.
  SkippedNoMemory,
  // EEPROM bytes of a record that starts below EepromAddressBase, which is
  // skipped whole as configuration.
  EepromSkipped,
  OutsideCode,    // code cell CodeBufferSize and up
  OutsideEeprom,  // EEPROM offset DataBufferSize and up
  EepromNotSent,  // EEPROM offsets EepromCellsSent..DataBufferSize-1
  Overwritten,    // a later record puts another byte in the same cell
};

// The ID words, the configuration words and the device ID of a PIC18: what a
// real build may hold above the code and the bootloader never writes.
struct AddressSpan {
  std::uint32_t first;
  std::uint32_t last;
};
inline constexpr AddressSpan DeviceWordRanges[] = {
    {0x200000, 0x200007}, {0x300000, 0x30000D}, {0x3FFFFE, 0x3FFFFF}};
// 1 + the index in DeviceWordRanges of the range that holds address; 0 for none.
int DeviceWordRange(std::uint32_t address);

struct LineSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const LineSpan&) const = default;
};

// Consecutive file addresses dropped for the same reason, and the lines that
// held them (ascending, runs of consecutive lines merged).
struct DroppedRange {
  DropReason reason = DropReason::VectorArea;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::vector<LineSpan> lines;
  std::uint32_t Bytes() const { return last - first + 1; }
};

// Bit flags of LineNote::problems.
enum LineProblem : unsigned {
  // Every character is hexadecimal and the length fits, but the bytes do not
  // add up to zero: the checksum is not read, so the line counts anyway.
  BadChecksum = 1u << 0,
  // A character after ':' is not hexadecimal: its field takes its default.
  NotHex = 1u << 1,
  // The line is not 11 + 2 * byte count characters long.
  WrongLength = 1u << 2,
  // The line is read as data although its type says otherwise: it follows an
  // extended-address record, or its type is none of 00, 01 and 04.
  TakenAsData = 1u << 3,
  // An extended-address record whose high byte is not zero: only the low byte counts.
  UpperHighByte = 1u << 4,
  // An EEPROM address above 0xF0FFFF: only its low 16 bits pick the cell.
  EepromAlias = 1u << 5,
};

// Bit flags of LineNote::nonHexFields: where a line has a character that is
// not a hexadecimal digit. Data is as many byte pairs as the count says.
enum RecordField : unsigned {
  CountField = 1u << 0,
  AddressField = 1u << 1,
  TypeField = 1u << 2,
  DataField = 1u << 3,
  // The checksum and anything after it.
  ChecksumField = 1u << 4,
};

// A line the load pass reads that is not what it seems, and what the write
// does with it.
struct LineNote {
  std::size_t line = 0;
  unsigned problems = 0;
  unsigned nonHexFields = 0;
  HexRecordUse use = HexRecordUse::Code;
  // The type field as written (may be shorter than two characters).
  std::string type;
  bool afterExtendedAddress = false;
  // Data lines: the computed address and the bytes stored from it.
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
  // Extended-address lines: the upper address taken.
  std::uint16_t upperAddress = 0;
  // With BadChecksum: the checksum written and the one that would be right.
  std::uint8_t checksumWritten = 0;
  std::uint8_t checksumExpected = 0;
};

struct HexInspection {
  // The file could be opened and read through; readFailure says why not.
  bool readable = false;
  std::string readFailure;
  // The check pass's verdict; only an accepted file is loaded.
  HexCheckResult check;
  bool Writable() const { return readable && check.verdict == HexCheck::Accepted; }

  // The code cells as the observer saw the file fill them (before the reset
  // vector moves), and the EEPROM cells likewise; EmptyCell where no record
  // stored a byte.
  std::vector<std::uint16_t> fileCode;
  std::vector<std::uint16_t> fileEeprom;
  // The images as the write sends them: loaded, reset vector relocated.
  MemoryImages images;
  bool eepromSeen = false;
  std::size_t firstEepromLine = 0;

  std::vector<std::uint32_t> codeFrameStarts;
  // True when a code frame sends cell 0x7F38, where the program's first byte goes.
  bool vectorCopySent = false;
  std::vector<DroppedRange> dropped;
  std::vector<LineNote> lineNotes;
  // The end record the load stops at, and the lines after it, which it never reads.
  std::size_t endLine = 0;
  std::optional<LineSpan> afterEnd;
  // Records the load never reads, as each hides on a line behind a carriage
  // return without a line feed, and the lines that hide them.
  std::uint64_t hiddenRecords = 0;
  std::vector<LineSpan> hidingLines;
  WireEstimate wire;

  // Anything a write would not send as the file says it.
  bool HasWarnings() const {
    return !dropped.empty() || !lineNotes.empty() || afterEnd || hiddenRecords != 0;
  }
};

// The checks a line gets on its own, as RecordField and LineProblem flags
// (without TakenAsData, UpperHighByte and EepromAlias, which depend on the
// load). A carriage return at its end is taken as a line end. The reader
// keeps only the start of a long line: length is the whole line's, as
// HexLineSource::LastLineLength gives it, so that what was skipped counts
// against the byte count too.
unsigned NonHexFields(std::string_view line);
unsigned LineFormProblems(std::string_view line, std::uint64_t length,
                          std::uint8_t* written = nullptr, std::uint8_t* expected = nullptr);

// Inspects the HEX text of source, from its first line.
HexInspection InspectHexLines(HexLineSource& source, const WireTimings& timings = {});
// Inspects a file as it was read, or why it could not be read, exactly as a
// write of the same read would take it.
HexInspection InspectHexRead(const HexFileRead& read, const WireTimings& timings = {});
// Reads a HEX file once and inspects it.
HexInspection InspectHexFile(const std::filesystem::path& path, const WireTimings& timings = {});

}  // namespace zelvor
