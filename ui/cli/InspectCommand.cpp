/*
 * Reports what a write of a hex file would send, and what it would drop or read differently, as
 * text or as one JSON document. RunCommand has the file inspected once and passes the result to
 * PrintText or PrintJson, which only format it. Both take their sentences from the same helpers,
 * as do the warnings and notes, so a change of wording shows in all of them. The printers deal
 * with a file that cannot be written first and return, so the frame, reset vector and time details
 * are printed only for a writable one.
 */
#include "ui/cli/InspectCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "download/TfrmBootloader.h"
#include "ui/cli/Commands.h"
#include "ui/cli/ExitStatus.h"
#include "ui/cli/Json.h"

namespace zelvor::cli {

namespace {

// A line note shows this many of its bytes; JSON has them all.
constexpr std::size_t BytesShown = 16;
// The last address of the frame that starts at VectorCopyAddress. ReasonText names it as the limit
// above which no code frame reaches.
constexpr std::uint32_t LastFrameCell = VectorCopyAddress + CodeFrameLength - 1;

// digits is a minimum: 0x1F gives "0x001F" by default and "0x1F" with two digits, while a larger
// value is printed in full. The buffer has room for 13 digits at most.
std::string Hex(std::uint32_t value, int digits = 4) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Four digits up to 0xFFFF and six above it, so 0x10000 reads "0x010000". In a range each end
// picks its own width.
std::string Address(std::uint32_t value) { return Hex(value, value > 0xFFFF ? 6 : 4); }

std::string AddressRange(std::uint32_t first, std::uint32_t last) {
  return first == last ? Address(first) : Address(first) + "-" + Address(last);
}

// Beyond the limit the total is given, not the rest: 20 bytes with a limit of 16 print 16 pairs
// and then " ... (20 bytes)".
std::string ByteList(const std::vector<std::uint8_t>& bytes, std::size_t most) {
  std::string text;
  char pair[8];
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (!text.empty()) text += ' ';
    text += pair;
  }
  if (bytes.size() > most) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

std::string Lines(const std::vector<LineSpan>& spans) {
  std::string text;
  std::size_t count = 0;
  for (const LineSpan& span : spans) {
    if (!text.empty()) text += ", ";
    text += std::to_string(span.first);
    if (span.last != span.first) text += "-" + std::to_string(span.last);
    count += span.last - span.first + 1;
  }
  return (count == 1 ? "line " : "lines ") + text;
}

// These names go into the JSON as the "reason" of a dropped range, so renaming one changes the
// output programs read. The switch has no default, which lets a compiler warn about an enumerator
// that has no name yet.
const char* ReasonName(DropReason reason) {
  switch (reason) {
    case DropReason::VectorArea:
      return "vector-copy-area";
    case DropReason::BeyondFrames:
      return "beyond-frames";
    case DropReason::Uncovered:
      return "uncovered";
    case DropReason::ConfigSkipped:
      return "config-skipped";
    case DropReason::SkippedNoMemory:
      return "skipped-no-memory";
    case DropReason::EepromSkipped:
      return "eeprom-skipped";
    case DropReason::OutsideCode:
      return "outside-code-image";
    case DropReason::OutsideEeprom:
      return "outside-eeprom-image";
    case DropReason::EepromNotSent:
      return "eeprom-not-sent";
    case DropReason::Overwritten:
      return "overwritten";
  }
  return "";
}

// Some reasons need the range itself for their wording, and there its first address decides for
// the whole range. DroppedText puts the range, its size and its lines in front.
std::string ReasonText(const DroppedRange& range) {
  switch (range.reason) {
    case DropReason::VectorArea:
      return "replaced by the program's first eight bytes";
    case DropReason::BeyondFrames:
      return "above " + Hex(LastFrameCell) + ", which no code frame reaches: never sent";
    case DropReason::Uncovered:
      // The jump takes the place of these bytes, so they are lost only if their copy is not sent.
      // A range that starts at 0x0002 is told as moved to VectorCopyAddress + 2.
      if (range.first < sizeof ResetVectorCode) {
        return "the program's first bytes, moved to " + Hex(VectorCopyAddress + range.first) +
               " and up, where no code frame sends them";
      }
      return "no code frame covers it: never sent";
    case DropReason::ConfigSkipped:
      return "configuration and ID words: skipped";
    case DropReason::SkippedNoMemory:
      return "skipped as configuration, but no ID, configuration or device ID word is there: "
             "never written";
    case DropReason::EepromSkipped:
      // The mask turns full addresses into offsets, as the record lies partly in the EEPROM
      // although it starts below it.
      return "EEPROM offsets " +
             AddressRange(range.first & EepromOffsetMask, range.last & EepromOffsetMask) +
             " of a record that starts below " + Address(EepromAddressBase) +
             " and is skipped whole: lost";
    case DropReason::OutsideCode:
      if (DeviceWordRange(range.first) != 0) {
        return "ID words at " + Address(ConfigAddressBase) +
               ", taken as code outside the code image: dropped";
      }
      return "outside the code image (" + Hex(CodeBufferSize, 5) + " and up): dropped";
    case DropReason::OutsideEeprom:
      return "outside the EEPROM image (offset " + Hex(DataBufferSize) + " and up): dropped";
    // Names the whole stretch of the image that is never sent, not this range, whose own addresses
    // already stand at the start of the line.
    case DropReason::EepromNotSent:
      return "EEPROM offsets " + Hex(EepromCellsSent) + "-" + Hex(DataBufferSize - 1) +
             ": stored but never sent";
    case DropReason::Overwritten:
      return "overwritten by a later record";
  }
  return "";
}

std::string DroppedText(const DroppedRange& range) {
  const std::uint32_t bytes = range.Bytes();
  return AddressRange(range.first, range.last) + " (" + std::to_string(bytes) +
         (bytes == 1 ? " byte, " : " bytes, ") + Lines(range.lines) + "): " + ReasonText(range);
}

// Ties a bit of LineNote's problems to its name in the JSON.
struct ProblemName {
  LineProblem flag;
  const char* name;
};
// The order here is the order in a note's "problems" array. A flag without a row is left out of
// the JSON silently, and NoteText tests the flags on its own, so a new flag needs a place in both.
constexpr ProblemName ProblemNames[] = {
    {BadChecksum, "checksum"},
    {NotHex, "not-hex"},
    {WrongLength, "length"},
    {TakenAsData, "taken-as-data"},
    {UpperHighByte, "upper-high-byte"},
    {EepromAlias, "eeprom-alias"},
};

const char* UseName(HexRecordUse use) {
  switch (use) {
    case HexRecordUse::ExtendedAddress:
      return "extended-address";
    case HexRecordUse::End:
      return "end";
    case HexRecordUse::Code:
      return "code";
    case HexRecordUse::Eeprom:
      return "eeprom";
    case HexRecordUse::Skipped:
      return "skipped";
  }
  return "";
}

// Collects the parts first and joins them with "; " at the end: the problems come in a fixed
// order, then what the write does with the line. One line can have several problems, so the tests
// are separate and not a chain.
std::string NoteText(const LineNote& note) {
  std::string text = "line " + std::to_string(note.line) + ": ";
  std::vector<std::string> parts;
  if (note.problems & BadChecksum) {
    parts.push_back("checksum " + Hex(note.checksumWritten, 2) + " is wrong (" +
                    Hex(note.checksumExpected, 2) + " would be right), but no checksum is checked");
  }
  if (note.problems & NotHex) {
    std::string fields;
    const auto add = [&fields](const char* field) {
      fields += (fields.empty() ? "" : ", ") + std::string(field);
    };
    // What the fields read as when nothing of them is hexadecimal.
    if (note.nonHexFields & CountField) {
      // The reader's own function is asked for the value it falls back to on empty input, so the
      // text follows it if that changes. The 0x00 named for data below is plain text and has to be
      // kept in step by hand.
      add(("byte count (" + std::to_string(RecordByteCount({})) + " is used)").c_str());
    }
    if (note.nonHexFields & AddressField) {
      add(("address (" + Hex(RecordAddress({})) + " is used)").c_str());
    }
    if (note.nonHexFields & TypeField) add("type");
    if (note.nonHexFields & DataField) add("data (0x00 is used for such a byte)");
    if (note.nonHexFields & ChecksumField) add("checksum");
    parts.push_back("not hexadecimal: " + fields);
  }
  if (note.problems & WrongLength) parts.push_back("its length does not fit its byte count");
  if (note.problems & TakenAsData) {
    const std::string type = "'" + note.type + "'";
    // Two ways to be taken as data: after an extended-address record the type is not looked at,
    // otherwise the type itself is one read as data. In the first case a "01" gets an extra
    // remark, since a reader would expect the load to end there.
    if (note.afterExtendedAddress) {
      parts.push_back(
          "it follows an extended-address record, so it is taken as data whatever "
          "its type " +
          type + (note.type == "01" ? " says: this end record does not end the load" : " says"));
    } else {
      parts.push_back("type " + type + " is taken as data");
    }
  }
  if (note.problems & UpperHighByte) {
    parts.push_back("only the low byte of the extended address counts");
  }
  if (note.problems & EepromAlias) {
    parts.push_back("only the low 16 bits of EEPROM address " + Address(note.address) + " count");
  }
  // Each use adds a part, so even a note without a problem says what becomes of the line.
  switch (note.use) {
    case HexRecordUse::ExtendedAddress:
      parts.push_back("the write takes upper address " + Hex(note.upperAddress));
      break;
    case HexRecordUse::End:
      parts.push_back("the load ends here");
      break;
    case HexRecordUse::Code:
    case HexRecordUse::Eeprom:
      // With no bytes stored an address would mislead, so none is given.
      if (note.bytes.empty()) {
        parts.push_back("the write stores nothing from it");
      } else {
        // Code is shown by its full address, EEPROM by the offset left after the mask.
        parts.push_back("the write stores " + ByteList(note.bytes, BytesShown) + " at " +
                        (note.use == HexRecordUse::Eeprom
                             ? "EEPROM offset " + Hex(note.address & EepromOffsetMask)
                             : Address(note.address)));
      }
      break;
    case HexRecordUse::Skipped:
      parts.push_back("the write skips it as configuration (" + Address(note.address) + ")");
      break;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "; ") + parts[i];
  return text;
}

std::string HiddenRecordsText(const HexInspection& inspection) {
  const std::uint64_t count = inspection.hiddenRecords;
  return "the file's lines end in CR alone, which is no line end to the write, so " +
         Lines(inspection.hidingLines) + " hold" +
         (inspection.hidingLines.size() == 1 &&
                  inspection.hidingLines[0].first == inspection.hidingLines[0].last
              ? "s "
              : " ") +
         std::to_string(count) + (count == 1 ? " record" : " records") + " after the first that " +
         (count == 1 ? "is" : "are") + " not read";
}

// afterEnd must hold a value, as it is read without a test here; the callers check it.
std::string AfterEndText(const HexInspection& inspection) {
  const bool one = inspection.afterEnd->first == inspection.afterEnd->last;
  return Lines({*inspection.afterEnd}) + (one ? " follows" : " follow") + " the end record (line " +
         std::to_string(inspection.endLine) + "): never read";
}

// Merges frames that follow each other without a gap.
struct FrameRange {
  std::uint32_t first;
  std::uint32_t last;
  std::size_t frames;
};
// Expects the starts in ascending order; others would still be listed, but not merged. If a frame
// had 8 bytes, the starts 0, 8 and 24 would give 0-15 with two frames and 24-31 with one.
std::vector<FrameRange> FrameRanges(const std::vector<std::uint32_t>& starts) {
  std::vector<FrameRange> ranges;
  for (std::uint32_t start : starts) {
    if (!ranges.empty() && ranges.back().last + 1 == start) {
      ranges.back().last += CodeFrameLength;
      ++ranges.back().frames;
    } else {
      ranges.push_back({start, start + CodeFrameLength - 1, 1});
    }
  }
  return ranges;
}

// Converts to a floating-point count, so fractions survive: 1500000000 ns become 1.5.
double Seconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double>(time).count();
}

// The latency is cut to whole milliseconds for display. The casts give the arguments the types the
// format names, whatever types the timings use.
std::string WireText(const HexInspection& inspection, const WireTimings& timings) {
  char text[200];
  std::snprintf(
      text, sizeof text,
      "at least %.2f s on the line at %u baud (with a %lld ms latency of the "
      "USB-serial converter on every answer)",
      Seconds(inspection.wire.total), static_cast<unsigned>(timings.baud),
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(timings.latency).count()));
  return text;
}

// Meant for a file that is not writable. Whether it could be read is asked first, so the verdict
// and its line are used only when there was something to check.
std::string FailureText(const HexInspection& inspection) {
  if (!inspection.readable) return HexCheckText(HexCheck::Unreadable);
  // A file without lines has no line to point at.
  if (inspection.check.verdict == HexCheck::EmptyFile) {
    return HexCheckText(inspection.check.verdict) + ": " + HexCheckReason(inspection.check.verdict);
  }
  return HexCheckText(inspection.check.verdict) + " at line " +
         std::to_string(inspection.check.line);
}

// Writes to standard output. RunCommand reports an unreadable file itself, so the refusal here is
// for one that was read but did not pass the check.
void PrintText(const std::string& file, const HexInspection& inspection,
               const WireTimings& timings) {
  std::printf("%s\n", file.c_str());
  if (!inspection.Writable()) {
    std::printf("a write refuses it: %s; nothing is sent\n", FailureText(inspection).c_str());
    return;
  }
  const auto& starts = inspection.codeFrameStarts;
  std::printf("code: %zu frame%s of %d bytes\n", starts.size(), starts.size() == 1 ? "" : "s",
              CodeFrameLength);
  for (const FrameRange& range : FrameRanges(starts)) {
    std::printf("  %-17s %zu frame%s\n", AddressRange(range.first, range.last).c_str(),
                range.frames, range.frames == 1 ? "" : "s");
  }
  std::string first;
  // sizeof serves as the number of elements, which holds as long as ResetVectorCode is an array of
  // single bytes.
  for (std::uint32_t i = 0; i < sizeof ResetVectorCode; ++i) {
    // Stays "--" for a cell the file leaves empty, so that it is not taken for a byte with a
    // value.
    char cell[8] = "--";
    const std::uint16_t value = inspection.fileCode[i];
    if (!CellEmpty(value)) std::snprintf(cell, sizeof cell, "%02X", value & 0xFFu);
    first += (i == 0 ? "" : " ") + std::string(cell);
  }
  std::printf(
      "reset vector: the program's first eight bytes (%s) move to %s%s;\n", first.c_str(),
      AddressRange(VectorCopyAddress, VectorCopyAddress + sizeof ResetVectorCode - 1).c_str(),
      inspection.vectorCopySent ? "" : ", which no frame sends");
  std::printf(
      "  %s get the jump into the bootloader (%s)\n",
      AddressRange(0, sizeof ResetVectorCode - 1).c_str(),
      ByteList({std::begin(ResetVectorCode), std::end(ResetVectorCode)}, BytesShown).c_str());
  // One EEPROM record is enough for all EepromCellsSent frames: the number does not depend on how
  // many bytes the file gives. That is why the first such line is named.
  if (inspection.eepromSeen) {
    std::printf("EEPROM: %u frames of one byte (offsets %s), since line %zu is an EEPROM record\n",
                static_cast<unsigned>(EepromCellsSent),
                AddressRange(0, EepromCellsSent - 1).c_str(), inspection.firstEepromLine);
  } else {
    std::printf("EEPROM: none sent (the file has no EEPROM record)\n");
  }
  if (inspection.dropped.empty()) {
    std::printf("not sent as written: nothing\n");
  } else {
    std::printf("not sent as written:\n");
    for (const DroppedRange& range : inspection.dropped) {
      std::printf("  %s\n", DroppedText(range).c_str());
    }
  }
  if (inspection.hiddenRecords != 0) {
    std::printf("line ends: %s\n", HiddenRecordsText(inspection).c_str());
  }
  // Lines after the end record have no note of their own, so they need the heading even when there
  // are no notes.
  if (!inspection.lineNotes.empty() || inspection.afterEnd) {
    std::printf("lines the write reads otherwise than they say:\n");
    for (const LineNote& note : inspection.lineNotes) std::printf("  %s\n", NoteText(note).c_str());
    if (inspection.afterEnd) std::printf("  %s\n", AfterEndText(inspection).c_str());
  }
  std::printf("time: %s\n", WireText(inspection, timings).c_str());
}

// JSON has no hexadecimal numbers, so addresses come out in decimal: 0x0800 is 2048.
Json NumberArray(const std::vector<std::uint32_t>& values) {
  Json array = Json::Array();
  for (std::uint32_t value : values) array.Push(value);
  return array;
}

Json SpanArray(const std::vector<LineSpan>& spans) {
  Json array = Json::Array();
  for (const LineSpan& span : spans) array.Push(Json::Array().Push(span.first).Push(span.last));
  return array;
}

Json TextArray(const std::vector<std::string>& texts) {
  Json array = Json::Array();
  for (const std::string& text : texts) array.Push(text);
  return array;
}

// Without spaces and without a limit, unlike ByteList: the bytes 0x0A and 0xFF give "0AFF".
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char pair[8];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    out += pair;
  }
  return out;
}

// Gives each frame's start and the merged ranges as well, so a program need not know how to join
// frames.
Json CodeFramesJson(const HexInspection& inspection) {
  Json ranges = Json::Array();
  for (const FrameRange& range : FrameRanges(inspection.codeFrameStarts)) {
    ranges.Push(Json::Object()
                    .Add("first", range.first)
                    .Add("last", range.last)
                    .Add("frames", range.frames));
  }
  return Json::Object()
      .Add("count", inspection.codeFrameStarts.size())
      .Add("frame_bytes", CodeFrameLength)
      .Add("starts", NumberArray(inspection.codeFrameStarts))
      .Add("ranges", std::move(ranges));
}

// An empty cell becomes null instead of being left out, so an element's index remains its address.
Json ResetVectorJson(const HexInspection& inspection) {
  Json program = Json::Array();
  Json jump = Json::Array();
  for (std::uint32_t i = 0; i < sizeof ResetVectorCode; ++i) {
    const std::uint16_t cell = inspection.fileCode[i];
    program.Push(CellEmpty(cell) ? Json() : Json(cell));
    jump.Push(ResetVectorCode[i]);
  }
  return Json::Object()
      .Add("program_bytes", std::move(program))
      .Add("copy_address", VectorCopyAddress)
      .Add("copy_sent", inspection.vectorCopySent)
      .Add("jump", std::move(jump));
}

// Carries the plain values and also the sentence the text output prints.
Json DroppedJson(const DroppedRange& range) {
  return Json::Object()
      .Add("reason", ReasonName(range.reason))
      .Add("first", range.first)
      .Add("last", range.last)
      .Add("bytes", range.Bytes())
      .Add("lines", SpanArray(range.lines))
      .Add("text", DroppedText(range));
}

Json LineNoteJson(const LineNote& note) {
  Json problems = Json::Array();
  for (const ProblemName& problem : ProblemNames) {
    if (note.problems & problem.flag) problems.Push(problem.name);
  }
  // These three uses have an address and bytes. For the others both fields are null but present,
  // so every note has the same keys. The address is the full one, also for EEPROM, where the
  // note's text gives the offset.
  const bool data = note.use == HexRecordUse::Code || note.use == HexRecordUse::Eeprom ||
                    note.use == HexRecordUse::Skipped;
  const bool extended = note.use == HexRecordUse::ExtendedAddress;
  return Json::Object()
      .Add("line", note.line)
      .Add("problems", std::move(problems))
      .Add("use", UseName(note.use))
      .Add("type", note.type)
      .Add("address", data ? Json(note.address) : Json())
      .Add("bytes", data ? Json(HexBytes(note.bytes)) : Json())
      .Add("upper_address", extended ? Json(note.upperAddress) : Json())
      .Add("text", NoteText(note));
}

// Prints one document, whatever the outcome. The keys up to "error_line" are there in both cases,
// the others only for a writable file, so "writable" should be looked at first.
void PrintJson(const std::string& file, const HexInspection& inspection,
               const WireTimings& timings) {
  Json doc = Json::Object();
  doc.Add("file", file).Add("writable", inspection.Writable());
  if (!inspection.Writable()) {
    // The details depend on the failure: an unreadable file gives a reason and no line, an empty
    // one the same because it has no line to name, and any other verdict gives the line and no
    // reason.
    doc.Add("error",
            HexCheckText(inspection.readable ? inspection.check.verdict : HexCheck::Unreadable))
        .Add("reason", !inspection.readable ? Json(inspection.readFailure)
                       : inspection.check.verdict == HexCheck::EmptyFile
                           ? Json(HexCheckReason(inspection.check.verdict))
                           : Json())
        .Add("error_line", inspection.readable && inspection.check.verdict != HexCheck::EmptyFile
                               ? Json(inspection.check.line)
                               : Json());
    std::fputs(doc.Pretty().c_str(), stdout);
    return;
  }
  // Set to null on success, so a program can ask for them without testing that they exist.
  doc.Add("error", nullptr).Add("reason", nullptr).Add("error_line", nullptr);
  doc.Add("code_frames", CodeFramesJson(inspection));
  doc.Add("reset_vector", ResetVectorJson(inspection));
  doc.Add("eeprom_frames", inspection.eepromSeen ? EepromCellsSent : 0u)
      .Add("eeprom_first_line", inspection.eepromSeen ? Json(inspection.firstEepromLine) : Json());

  Json dropped = Json::Array();
  for (const DroppedRange& range : inspection.dropped) dropped.Push(DroppedJson(range));
  doc.Add("dropped", std::move(dropped));
  Json lines = Json::Array();
  for (const LineNote& note : inspection.lineNotes) lines.Push(LineNoteJson(note));
  doc.Add("lines", std::move(lines));
  // null means there are none; an object always comes with a count above 0.
  doc.Add("cr_only_records", inspection.hiddenRecords != 0
                                 ? Json::Object()
                                       .Add("records", inspection.hiddenRecords)
                                       .Add("lines", SpanArray(inspection.hidingLines))
                                 : Json());
  doc.Add("after_end", inspection.afterEnd ? Json::Object()
                                                 .Add("first", inspection.afterEnd->first)
                                                 .Add("last", inspection.afterEnd->last)
                                           : Json());

  // Three decimals here, where the text output has two. Rate and latency go with it because the
  // time holds only for them.
  doc.Add("wire_time_s", Json::Fixed(Seconds(inspection.wire.total), 3))
      .Add("baud", timings.baud)
      .Add("latency_ms",
           std::chrono::duration_cast<std::chrono::milliseconds>(timings.latency).count());
  doc.Add("warnings", TextArray(InspectionWarnings(inspection)));
  doc.Add("notes", TextArray(InspectionNotes(inspection)));
  std::fputs(doc.Pretty().c_str(), stdout);
}

}  // namespace

// The order is fixed: dropped ranges, hidden records, line notes, then the lines after the end.
// Ranges that ExpectedDrop accepts are left to InspectionNotes, so a dropped range appears in one
// of the two lists and not in both.
std::vector<std::string> InspectionWarnings(const HexInspection& inspection) {
  std::vector<std::string> warnings;
  for (const DroppedRange& range : inspection.dropped) {
    if (!ExpectedDrop(range)) warnings.push_back(DroppedText(range));
  }
  if (inspection.hiddenRecords != 0) warnings.push_back(HiddenRecordsText(inspection));
  for (const LineNote& note : inspection.lineNotes) warnings.push_back(NoteText(note));
  if (inspection.afterEnd) warnings.push_back(AfterEndText(inspection));
  return warnings;
}

std::vector<std::string> InspectionNotes(const HexInspection& inspection) {
  // Empty until an expected range is found; 0 could not stand for that, being an address itself.
  std::optional<std::uint32_t> first;
  std::uint32_t last = 0;
  for (const DroppedRange& range : inspection.dropped) {
    if (!ExpectedDrop(range)) continue;
    // On the first match value_or supplies the range's own start. The result runs from the lowest
    // start to the highest end, gaps included: 0x200000-0x200007 and 0x300000-0x30000D become
    // 0x200000-0x30000D.
    first = std::min(first.value_or(range.first), range.first);
    last = std::max(last, range.last);
  }
  if (!first) return {};
  return {"the configuration and ID words at " + AddressRange(*first, last) +
          " are not written: the board keeps its own configuration"};
}

// The cause is given only when the file could not be written at all and the verdict carries its
// inspection. Any other refusal gets the general line, which sends the user to the inspect
// command.
std::string StrictRefusalText(const WriteVerdict& verdict, const std::string& file) {
  if (verdict.refused == WriteVerdict::Refusal::Unwritable && verdict.inspection) {
    const HexInspection& inspection = *verdict.inspection;
    return FailureText(inspection) + (inspection.readFailure.empty() ? "" : ": ") +
           inspection.readFailure;
  }
  return "the write would not send " + file + " as written ('zelvor inspect' tells more)";
}

int RunCommand(const InspectOptions& options) {
  // The same timings go into the inspection and the output, so the rate printed is the one the
  // time was worked out with.
  const WireTimings timings;
  const HexInspection inspection = InspectHexFile(PathFromUtf8(options.file), timings);
  // Asked before readable, so with JSON an unreadable file is also reported as a document on
  // standard output; without it the message goes to stderr.
  if (options.json) {
    PrintJson(options.file, inspection, timings);
  } else if (!inspection.readable) {
    std::fprintf(stderr, "zelvor: %s: %s: %s\n", options.file.c_str(),
                 HexCheckText(HexCheck::Unreadable).c_str(), inspection.readFailure.c_str());
  } else {
    PrintText(options.file, inspection, timings);
  }
  // Nothing is written here: the status for a written file says that a write would accept this
  // one. Warnings do not change it, so a file with dropped bytes still counts as a success.
  return ExitCode(inspection.Writable() ? ExitStatus::Written : ExitStatus::FileProblem);
}

}  // namespace zelvor::cli
