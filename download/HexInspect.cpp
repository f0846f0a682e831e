#include "download/HexInspect.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "download/TfrmBootloader.h"

namespace zelvor {

namespace {

// The last cell a code frame can send: one that starts at VectorCopyAddress.
constexpr std::uint32_t LastFrameCell = VectorCopyAddress + CodeFrameLength - 1;
constexpr std::size_t ShortestRecord = 11;  // ':', count, address, type, checksum
constexpr std::uint32_t NotHexField = 0x10000;

// A carriage return that ends the file stays on the last line; it is a line
// end all the same, and reaches no field the load reads.
std::string_view WithoutReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void AddLine(std::vector<LineSpan>& spans, std::size_t line) {
  if (!spans.empty()) {
    LineSpan& span = spans.back();
    if (line >= span.first && line <= span.last + 1) {
      span.last = std::max(span.last, line);
      return;
    }
  }
  spans.push_back({line, line});
}

void NormaliseLines(std::vector<LineSpan>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const LineSpan& a, const LineSpan& b) { return a.first < b.first; });
  std::vector<LineSpan> merged;
  for (const LineSpan& span : spans) {
    if (!merged.empty() && span.first <= merged.back().last + 1) {
      // A span can lie inside the one before it: after 3-9, 4-5 must not pull the end back to 5.
      merged.back().last = std::max(merged.back().last, span.last);
    } else {
      merged.push_back(span);
    }
  }
  spans = std::move(merged);
}

// Collects dropped bytes as ranges while they come, mostly in address order,
// and puts them in order at the end.
// A range never reaches across the border of a range of device words, so
// that each range is wholly of the part's words or wholly outside them.
class DropList {
 public:
  void Add(std::uint32_t address, DropReason reason, std::size_t line) {
    if (!ranges_.empty()) {
      DroppedRange& last = ranges_.back();
      if (last.reason == reason && address >= last.first && address <= last.last + 1 &&
          DeviceWordRange(address) == DeviceWordRange(last.first)) {
        last.last = std::max(last.last, address);
        AddLine(last.lines, line);
        return;
      }
    }
    ranges_.push_back({reason, address, address, {{line, line}}});
  }

  std::vector<DroppedRange> Finish() {
    std::sort(ranges_.begin(), ranges_.end(), [](const DroppedRange& a, const DroppedRange& b) {
      return std::tie(a.reason, a.first) < std::tie(b.reason, b.first);
    });
    std::vector<DroppedRange> merged;
    for (DroppedRange& range : ranges_) {
      if (!merged.empty() && merged.back().reason == range.reason &&
          range.first <= merged.back().last + 1 &&
          DeviceWordRange(range.first) == DeviceWordRange(merged.back().first)) {
        DroppedRange& into = merged.back();
        into.last = std::max(into.last, range.last);
        into.lines.insert(into.lines.end(), range.lines.begin(), range.lines.end());
      } else {
        merged.push_back(std::move(range));
      }
    }
    for (DroppedRange& range : merged) NormaliseLines(range.lines);
    std::sort(merged.begin(), merged.end(), [](const DroppedRange& a, const DroppedRange& b) {
      return std::tie(a.first, a.reason) < std::tie(b.first, b.reason);
    });
    return merged;
  }

 private:
  std::vector<DroppedRange> ranges_;
};

// Follows the load pass line by line and keeps, for every cell, the byte the
// file put there last and the line it came from.
class Inspector {
 public:
  // Keeps a reference, so the result must outlive the inspector. The images start empty because
  // Store takes a filled cell as one an earlier record wrote.
  explicit Inspector(HexInspection& result) : result_(result) {
    result_.fileCode = EmptyCodeImage();
    result_.fileEeprom = EmptyDataImage();
    eepromLine_.assign(DataBufferSize, 0);
    eepromAddress_.assign(DataBufferSize, 0);
  }

  void OnRecord(const HexRecordEvent& event) {
    LineNote note;
    note.line = event.lineNumber;
    note.use = event.use;
    note.type = std::string(RecordType(event.line));
    note.afterExtendedAddress = event.afterExtendedAddress;
    note.problems = LineFormProblems(event.line, event.lineLength, &note.checksumWritten,
                                     &note.checksumExpected);
    if (event.hiddenRecords != 0) {
      result_.hiddenRecords += event.hiddenRecords;
      AddLine(result_.hidingLines, event.lineNumber);
    }
    if (note.problems & NotHex) note.nonHexFields = NonHexFields(event.line);
    switch (event.use) {
      case HexRecordUse::ExtendedAddress:
        note.upperAddress = RecordUpperAddress(event.line);
        if (HexField(event.line, 9, 2, 0) != 0) note.problems |= UpperHighByte;
        break;
      case HexRecordUse::End:
        result_.endLine = event.lineNumber;
        break;
      case HexRecordUse::Code:
      case HexRecordUse::Eeprom:
      case HexRecordUse::Skipped:
        note.address = event.address;
        note.bytes = RecordBytes(event.line);
        if (note.type != "00") note.problems |= TakenAsData;
        Store(event, note.bytes);
        if (event.use == HexRecordUse::Eeprom &&
            event.address > (EepromAddressBase | EepromOffsetMask)) {
          note.problems |= EepromAlias;
        }
        break;
    }
    if (note.problems != 0) result_.lineNotes.push_back(std::move(note));
  }

  // Once the images are relocated and the frames known: the code cells that
  // the frames do not send as the file has them.
  void ClassifyCode(const std::vector<bool>& covered) {
    const auto sent = [&covered](std::uint32_t cell) {
      return cell < covered.size() && covered[cell];
    };
    for (const auto& [cell, line] : codeLine_) {
      // Tested first because a frame can reach these cells but carries the moved reset vector
      // there, not the file's bytes.
      if (cell >= VectorCopyAddress && cell < VectorCopyAddress + sizeof ResetVectorCode) {
        drops_.Add(cell, DropReason::VectorArea, line);
      } else if (cell < sizeof ResetVectorCode) {
        // Moved under the bootloader, where it must still be sent.
        if (!sent(VectorCopyAddress + cell)) drops_.Add(cell, DropReason::Uncovered, line);
      } else if (!sent(cell)) {
        drops_.Add(cell, cell > LastFrameCell ? DropReason::BeyondFrames : DropReason::Uncovered,
                   line);
      }
    }
  }

  std::vector<DroppedRange> Dropped() { return drops_.Finish(); }

 private:
  void Store(const HexRecordEvent& event, const std::vector<std::uint8_t>& bytes) {
    const std::size_t line = event.lineNumber;
    if (event.use == HexRecordUse::Eeprom && result_.firstEepromLine == 0) {
      result_.firstEepromLine = line;
    }
    for (std::uint32_t i = 0; i < bytes.size(); ++i) {
      const std::uint32_t address = event.address + i;
      const std::uint8_t byte = bytes[i];
      if (event.use == HexRecordUse::Skipped) {
        // The load passes the whole record by for its first address; the
        // bytes that reach into EEPROM are lost with it.
        const DropReason reason = address >= EepromAddressBase    ? DropReason::EepromSkipped
                                  : DeviceWordRange(address) != 0 ? DropReason::ConfigSkipped
                                                                  : DropReason::SkippedNoMemory;
        drops_.Add(address, reason, line);
      } else if (event.use == HexRecordUse::Code) {
        if (address >= CodeBufferSize) {
          drops_.Add(address, DropReason::OutsideCode, line);
          continue;
        }
        std::uint16_t& cell = result_.fileCode[address];
        if (!CellEmpty(cell) && cell != byte) {
          drops_.Add(address, DropReason::Overwritten, codeLine_[address]);
        }
        cell = byte;
        codeLine_[address] = line;
      } else {
        const std::uint32_t offset = (event.address & EepromOffsetMask) + i;
        if (offset >= DataBufferSize) {
          drops_.Add(address, DropReason::OutsideEeprom, line);
          continue;
        }
        std::uint16_t& cell = result_.fileEeprom[offset];
        if (offset >= EepromCellsSent) {
          drops_.Add(address, DropReason::EepromNotSent, line);
        } else if (!CellEmpty(cell) && cell != byte) {
          drops_.Add(eepromAddress_[offset], DropReason::Overwritten, eepromLine_[offset]);
        }
        cell = byte;
        eepromLine_[offset] = line;
        eepromAddress_[offset] = address;
      }
    }
  }

  HexInspection& result_;
  // Only the cells the file fills, so that the work follows the file's size
  // rather than the image's.
  std::map<std::uint32_t, std::size_t> codeLine_;
  // Line and full file address of the last byte stored at each EEPROM offset. The zeros set at the
  // start are never read, because only a filled cell is looked up.
  std::vector<std::size_t> eepromLine_;
  std::vector<std::uint32_t> eepromAddress_;
  DropList drops_;
};

}  // namespace

int DeviceWordRange(std::uint32_t address) {
  for (std::size_t i = 0; i < std::size(DeviceWordRanges); ++i) {
    if (address >= DeviceWordRanges[i].first && address <= DeviceWordRanges[i].last) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

std::vector<std::uint8_t> RecordBytes(std::string_view line) {
  const std::uint32_t count = RecordByteCount(line);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint32_t i = 0; i < count; ++i) bytes[i] = RecordDataByte(line, i);
  return bytes;
}

namespace {

// Of a line without its line end.
unsigned NonHexFieldsOf(std::string_view line) {
  const std::uint32_t count = RecordByteCount(line);
  // Nine characters come before the data, so a count of 2 puts data at 9 to 12 and the checksum
  // from 13.
  const std::size_t dataEnd = 9 + 2 * std::size_t{count};
  unsigned fields = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (HexField(line, i, 1, NotHexField) != NotHexField) continue;
    if (i < 3) {
      fields |= CountField;
    } else if (i < 7) {
      fields |= AddressField;
    } else if (i < 9) {
      fields |= TypeField;
    } else if (i < dataEnd) {
      fields |= DataField;
    } else {
      fields |= ChecksumField;
    }
  }
  return fields;
}

}  // namespace

unsigned NonHexFields(std::string_view line) { return NonHexFieldsOf(WithoutReturn(line)); }

unsigned LineFormProblems(std::string_view line, std::uint64_t length, std::uint8_t* written,
                          std::uint8_t* expected) {
  // The kept characters of a cut line stop short of its end, so a carriage
  // return among them is no line end.
  const bool cut = length > line.size();
  line = WithoutReturn(line);
  // Counts again without the carriage return, which would otherwise make the line one too long. A
  // cut line keeps the full length it was given.
  if (!cut) length = line.size();
  unsigned problems = NonHexFieldsOf(line) != 0 ? NotHex : 0u;
  const std::uint32_t count = HexField(line, 1, 2, NotHexField);
  // A count of 0x10 calls for 11 + 32 = 43 characters. With an unreadable count only the minimum
  // is tested.
  if (length < ShortestRecord ||
      (count != NotHexField && length != ShortestRecord + 2 * std::uint64_t{count})) {
    problems |= WrongLength;
  }
  // The sum makes sense only when all digits are hexadecimal and the length fits, so that the last
  // pair is the checksum.
  if (problems == 0) {
    std::uint32_t sum = 0;
    for (std::size_t i = 1; i + 2 < line.size(); i += 2) sum += HexField(line, i, 2, 0);
    const auto last = static_cast<std::uint8_t>(HexField(line, line.size() - 2, 2, 0));
    // A sum of 0x1F4 gives 0x0C; a low byte of 0 gives 0x100, which the cast turns into 0.
    const auto right = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (last != right) {
      problems |= BadChecksum;
      if (written != nullptr) *written = last;
      if (expected != nullptr) *expected = right;
    }
  }
  return problems;
}

HexInspection InspectHexLines(HexLineSource& source, const WireTimings& timings) {
  HexInspection result;
  if (!source.Rewind()) {
    result.readFailure = source.FailureReason();
    return result;
  }
  result.check = CheckHexLines(source);
  if (result.check.verdict == HexCheck::Unreadable) {
    result.readFailure = source.FailureReason();
    return result;
  }
  result.readable = true;
  if (result.check.verdict != HexCheck::Accepted) return result;

  Inspector inspector(result);
  const HexLoadResult loaded = LoadHexLines(
      source, result.images, [] { return false; },
      [&inspector](const HexRecordEvent& event) { inspector.OnRecord(event); });
  if (loaded.readFailed) {
    result.readable = false;
    result.readFailure = source.FailureReason();
    return result;
  }
  result.eepromSeen = loaded.eepromSeen;
  if (result.endLine != 0) {
    // The load stopped right after the end record; whatever follows it is
    // checked but never loaded.
    std::string line;
    std::size_t number = result.endLine;
    while (!source.AtEnd() && source.ReadLine(line)) ++number;
    if (number > result.endLine) result.afterEnd = LineSpan{result.endLine + 1, number};
  }

  result.images.RelocateResetVector();
  result.codeFrameStarts = CodeFrameStarts(result.images);
  std::vector<bool> covered(LastFrameCell + 1, false);
  for (std::uint32_t start : result.codeFrameStarts) {
    for (std::uint32_t cell = start; cell < start + CodeFrameLength; ++cell) covered[cell] = true;
  }
  result.vectorCopySent = covered[VectorCopyAddress];
  inspector.ClassifyCode(covered);
  result.dropped = inspector.Dropped();
  result.wire = EstimateWireTime(result.codeFrameStarts.size(), result.eepromSeen, timings);
  return result;
}

HexInspection InspectHexRead(const HexFileRead& read, const WireTimings& timings) {
  if (!read.Read()) {
    HexInspection result;
    result.readFailure = read.reason;
    return result;
  }
  HexTextLineSource source(read.text);
  return InspectHexLines(source, timings);
}

HexInspection InspectHexFile(const std::filesystem::path& path, const WireTimings& timings) {
  return InspectHexRead(ReadHexFile(path), timings);
}

}  // namespace zelvor
