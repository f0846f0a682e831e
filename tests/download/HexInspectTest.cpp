/*
 * Checks what an inspection reports about a HEX file before it is written: bytes that will not
 * reach the board, lines read although malformed, records hidden behind carriage returns, and
 * files refused outright. Texts are assembled from record helpers that compute real checksums, so
 * a line is only wrong where a case makes it so, and Inspect runs them from memory. Line numbers
 * in the expectations count from 1 and include the lines of Start and of each extended address
 * record. The last test loads the same texts through LoadHexLines and holds the inspection to the
 * resulting images, cell by cell.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "download/HexInspect.h"
#include "download/TfrmBootloader.h"
#include "tests/support/Examples.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::testing {
namespace {

// A well-formed record line, checksum and all.
std::string Record(std::uint16_t address, std::uint8_t type,
                   const std::vector<std::uint8_t>& data) {
  // Count, address high byte first, and type come before the data, and all of them enter the
  // checksum. The count is one byte, so data may hold 255 bytes at most.
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                  static_cast<std::uint8_t>(address >> 8),
                                  static_cast<std::uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string line = ":";
  char pair[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    line += pair;
    sum += byte;
  }
  // The checksum brings the sum of all bytes to 0 modulo 256. Upper(0) sums to 0x02 + 0x04 = 0x06
  // and so ends in FA. The outer mask matters when the low byte of the sum is 0: 0x100 would
  // otherwise print as three digits.
  std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + pair + "\n";
}
std::string Data(std::uint16_t address, std::initializer_list<std::uint8_t> data) {
  return Record(address, 0x00, data);
}
// Sets the upper 16 bits for the data records after it: Upper(0x30) followed by Data(5, ...) fills
// 0x300005. It takes up a line of its own, which the expected line numbers must allow for.
std::string Upper(std::uint16_t upper) {
  return Record(0, 0x04, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}
// The most a record holds: 255 bytes, 0 to 254.
std::vector<std::uint8_t> FullData() {
  std::vector<std::uint8_t> data(255);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  return data;
}
// A record of 255 bytes at 0x100, the longest line that is well-formed, with
// more on its line after the checksum.
std::string FullRecordAnd(const std::string& more) {
  std::string line = Record(0x100, 0x00, FullData());
  // Drops the newline that Record put at the end, so that the extra text lands on the same line
  // and not on a new one.
  line.pop_back();
  return line + more + "\n";
}
const std::string EndRecord = ":00000001FF\n";
// A reset vector at 0, as every real program has.
const std::string Start = Upper(0) + Data(0, {0x10, 0xEF, 0x00, 0xF0});

// The source reads the text line by line and is needed only during the call; the inspection is
// returned by value and can be kept after it.
HexInspection Inspect(const std::string& text) {
  MemoryLineSource source(text);
  return InspectHexLines(source);
}

// One expected range. The first and last address are both included, as are the first and last line
// of a span, so a single byte has first equal to last.
struct Dropped {
  DropReason reason;
  std::uint32_t first;
  std::uint32_t last;
  std::vector<LineSpan> lines;
};

struct DropCase {
  const char* name;
  std::string text;
  std::vector<Dropped> dropped;
};

// Dropped bytes are warnings and do not stop a write, hence every case must remain writable.
// Ranges are expected in a fixed order and with exact bounds: a range ends where the reason
// changes, where addresses leave a gap, or at 0x200008, where the ID words end although the reason
// stays the same.
TEST(HexInspectTest, EachKindOfDroppedByte) {
  using enum DropReason;
  const DropCase cases[] = {
      {"plain program", Start + Data(0x20, {1, 2, 3}) + EndRecord, {}},
      {"bytes at the vector copy",
       Start + Data(0x7F38, {1, 2, 3, 4, 5, 6, 7, 8}) + EndRecord,
       {{VectorArea, 0x7F38, 0x7F3F, {{3, 3}}}}},
      // The frame at 0x7F38 reaches 0x7F77 and no further.
      {"straddling the last frame's end",
       Start + Data(0x7F70, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) + EndRecord,
       {{BeyondFrames, 0x7F78, 0x7F7F, {{3, 3}}}}},
      // Without a byte at 0 the copy at 0x7F38 is empty, so no frame starts
      // there: neither the moved bytes nor those after them are sent.
      {"no frame at the vector copy",
       Upper(0) + Data(1, {1, 2, 3, 4, 5, 6, 7}) + Data(0x7F40, {9, 9}) + EndRecord,
       {{Uncovered, 0x0001, 0x0007, {{2, 2}}}, {Uncovered, 0x7F40, 0x7F41, {{3, 3}}}}},
      {"configuration words",
       Start + Upper(0x30) + Data(0, {1, 2}) + Data(5, {3}) + EndRecord,
       {{ConfigSkipped, 0x300000, 0x300001, {{4, 4}}},
        {ConfigSkipped, 0x300005, 0x300005, {{5, 5}}}}},
      // 0x200000 itself is not above the bound: code, outside the image.
      {"ID words at the bound",
       Start + Upper(0x20) + Data(0, {1, 2, 3, 4}) + EndRecord,
       {{OutsideCode, 0x200000, 0x200003, {{4, 4}}}}},
      {"past the code image",
       Start + Upper(1) + Data(0xFFFE, {1, 2, 3, 4}) + EndRecord,
       {{BeyondFrames, 0x1FFFE, 0x1FFFF, {{4, 4}}}, {OutsideCode, 0x20000, 0x20001, {{4, 4}}}}},
      {"EEPROM past the sent offsets and past the image",
       Start + Upper(0xF0) + Data(0xFF, {1, 2}) + Data(0x3FF, {3, 4}) + EndRecord,
       {{EepromNotSent, 0xF00100, 0xF00100, {{4, 4}}},
        {EepromNotSent, 0xF003FF, 0xF003FF, {{5, 5}}},
        {OutsideEeprom, 0xF00400, 0xF00400, {{5, 5}}}}},
      {"code overwritten",
       Start + Data(0x10, {1, 2, 3}) + Data(0x11, {2, 9}) + EndRecord,
       {{Overwritten, 0x12, 0x12, {{3, 3}}}}},
      // The second record's address aliases the first's cell.
      {"EEPROM overwritten through the low 16 bits",
       Start + Upper(0xF0) + Data(5, {1}) + Upper(0xF1) + Data(5, {2}) + EndRecord,
       {{Overwritten, 0xF00005, 0xF00005, {{4, 4}}}}},
      // Only the part's own words above the code are taken as such.
      {"ID and configuration words past their ends",
       Start + Upper(0x20) + Data(4, {1, 2, 3, 4, 5, 6}) + Upper(0x30) + Data(0x0C, {1, 2, 3, 4}) +
           EndRecord,
       {{ConfigSkipped, 0x200004, 0x200007, {{4, 4}}},
        {SkippedNoMemory, 0x200008, 0x200009, {{4, 4}}},
        {ConfigSkipped, 0x30000C, 0x30000D, {{6, 6}}},
        {SkippedNoMemory, 0x30000E, 0x30000F, {{6, 6}}}}},
      {"ID word record at the bound, longer than the words",
       Start + Upper(0x20) + Data(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + EndRecord,
       {{OutsideCode, 0x200000, 0x200007, {{4, 4}}}, {OutsideCode, 0x200008, 0x200009, {{4, 4}}}}},
      {"device ID",
       Start + Upper(0x3F) + Data(0xFFFE, {1, 2}) + EndRecord,
       {{ConfigSkipped, 0x3FFFFE, 0x3FFFFF, {{4, 4}}}}},
      {"no memory there",
       Start + Upper(0x80) + Data(0, {1, 2, 3, 4}) + EndRecord,
       {{SkippedNoMemory, 0x800000, 0x800003, {{4, 4}}}}},
      {"straddling into EEPROM",
       Start + Upper(0xEF) + Data(0xFFFC, {1, 2, 3, 4, 5, 6}) + EndRecord,
       {{SkippedNoMemory, 0xEFFFFC, 0xEFFFFF, {{4, 4}}},
        {EepromSkipped, 0xF00000, 0xF00001, {{4, 4}}}}},
      {"consecutive lines merge",
       Start + Upper(0x30) + Data(0, {1, 2}) + Data(2, {3, 4}) + Data(4, {5}) + EndRecord,
       {{ConfigSkipped, 0x300000, 0x300004, {{4, 6}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexInspection inspection = Inspect(c.text);
    ASSERT_TRUE(inspection.Writable());
    // Stops here on a mismatch, since the loop below indexes the found ranges by the number
    // expected.
    ASSERT_EQ(inspection.dropped.size(), c.dropped.size());
    for (std::size_t i = 0; i < c.dropped.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(inspection.dropped[i].reason, c.dropped[i].reason);
      EXPECT_EQ(inspection.dropped[i].first, c.dropped[i].first);
      EXPECT_EQ(inspection.dropped[i].last, c.dropped[i].last);
      EXPECT_EQ(inspection.dropped[i].lines, c.dropped[i].lines);
    }
    // None of these texts gives another cause for a warning, so warnings must be present exactly
    // when something was dropped; the plain program has none.
    EXPECT_EQ(inspection.HasWarnings(), !c.dropped.empty());
  }
}

struct NoteCase {
  const char* name;
  std::string text;
  // The line the single expected note is about, counted from 1 with the two lines of Start
  // included.
  std::size_t line;
  // A set of flags, since one line can have several faults: the lone colon is both of the wrong
  // length and taken as data.
  unsigned problems;
  HexRecordUse use;
  // The full address with its upper part, so configuration data gives 0x300000 and the EEPROM
  // alias keeps 0xF10010, not the cell it ends up in.
  std::uint32_t address;
  // The bytes as the load takes them, not as they were meant. Digits that are not hex or are
  // missing count as 0: 01 0G 03 becomes 1, 0, 3, and a record announcing three bytes but holding
  // one becomes 1, 0, 0.
  std::vector<std::uint8_t> bytes;
};

// A malformed line is still loaded, so the write stays possible and the note has to tell what was
// really taken. This goes for skipped memory too: the configuration record with a bad checksum
// gets a note although its byte is not used.
TEST(HexInspectTest, LinesTakenAlthoughNotWellFormed) {
  using enum HexRecordUse;
  const NoteCase cases[] = {
      {"wrong checksum",
       Start + ":0300400001020301\n" + EndRecord,
       3,
       BadChecksum,
       Code,
       0x40,
       {1, 2, 3}},
      {"data not hex", Start + ":03005000010G03A7\n" + EndRecord, 3, NotHex, Code, 0x50, {1, 0, 3}},
      {"address not hex", Start + ":01ZZZZ00AB55\n" + EndRecord, 3, NotHex, Code, 2, {0xAB}},
      {"count not hex", Start + ":ZZ00600001FF\n" + EndRecord, 3, NotHex, Code, 0x60, {1}},
      {"short of its count",
       Start + ":0300600001\n" + EndRecord,
       3,
       WrongLength,
       Code,
       0x60,
       {1, 0, 0}},
      {"a lone colon", Start + ":\n" + EndRecord, 3, WrongLength | TakenAsData, Code, 2, {0}},
      {"start address record",
       Start + ":0400000500000000F7\n" + EndRecord,
       3,
       TakenAsData,
       Code,
       0,
       {0, 0, 0, 0}},
      {"extended address after extended address",
       Start + Upper(0) + Upper(0) + EndRecord,
       4,
       TakenAsData,
       Code,
       0,
       {0, 0}},
      {"end record after extended address",
       Start + Upper(0) + EndRecord + Data(0x30, {7}) + EndRecord,
       4,
       TakenAsData,
       Code,
       0,
       {}},
      {"EEPROM address above 0xF0FFFF",
       Start + Upper(0xF1) + Data(0x10, {5}) + EndRecord,
       4,
       EepromAlias,
       Eeprom,
       0xF10010,
       {5}},
      // The reader keeps no more than such a record's characters; the rest of
      // the line is skipped, but its length still counts.
      {"a full record with more after its checksum", Start + FullRecordAnd("00") + EndRecord, 3,
       WrongLength, Code, 0x100, FullData()},
      {"a full record with a long tail and a CR LF",
       Start + FullRecordAnd(std::string(5000, 'Z') + "\r") + EndRecord, 3, WrongLength, Code,
       0x100, FullData()},
      {"configuration with a bad checksum",
       Start + Upper(0x30) + ":0100000001FF\n" + EndRecord,
       4,
       BadChecksum,
       Skipped,
       0x300000,
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexInspection inspection = Inspect(c.text);
    ASSERT_TRUE(inspection.Writable());
    // Exactly one note also proves that the well-formed lines around the odd one, Start and the
    // end record among them, raise none.
    ASSERT_EQ(inspection.lineNotes.size(), 1u);
    const LineNote& note = inspection.lineNotes.front();
    EXPECT_EQ(note.line, c.line);
    EXPECT_EQ(note.problems, c.problems);
    EXPECT_EQ(note.use, c.use);
    EXPECT_EQ(note.address, c.address);
    EXPECT_EQ(note.bytes, c.bytes);
  }
}

struct FormCase {
  const char* line;
  unsigned problems;
  // Flags naming the fields that hold a character which is not a hex digit; 0 when the fault is
  // only one of length or checksum.
  unsigned nonHexFields;
};

TEST(HexInspectTest, LineForm) {
  const FormCase cases[] = {
      {":0300400001020AB0", 0, 0},
      {":0300400001020ab0", 0, 0},
      {":00000001FF\r", 0, 0},  // a return that ends the file
      {":00000001FF\r\r", NotHex | WrongLength, ChecksumField},
      {":0300400001020AB1", BadChecksum, 0},
      {":00000001FF ", NotHex | WrongLength, ChecksumField},
      {":G300400001020AB0", NotHex, CountField},
      {":0300G00001020AB0", NotHex, AddressField},
      {":030040000102G", NotHex | WrongLength, DataField},
      {":03004000010203G0", NotHex, ChecksumField},
      {":03004X0001020AB0", NotHex, AddressField},
      {":030040X001020AB0", NotHex, TypeField},
      {":0300400001", WrongLength, 0},
      {":", WrongLength, 0},
      {":0300400001020AB000", WrongLength, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The length is a separate argument because a reader may keep only the beginning of an
    // overlong line. Here nothing was cut, so it is simply the size of the text.
    EXPECT_EQ(LineFormProblems(c.line, std::string_view(c.line).size()), c.problems);
    EXPECT_EQ(NonHexFields(c.line), c.nonHexFields);
  }
}

TEST(HexInspectTest, ChecksumAndExtendedAddressDetails) {
  const HexInspection bad = Inspect(Start + ":0300400001020301\n" + EndRecord);
  ASSERT_EQ(bad.lineNotes.size(), 1u);
  EXPECT_EQ(bad.lineNotes[0].checksumWritten, 0x01);
  // 0x03 + 0x40 + 0x01 + 0x02 + 0x03 is 0x49, and 0x100 - 0x49 is 0xB7.
  EXPECT_EQ(bad.lineNotes[0].checksumExpected, 0xB7);

  // Lower-case digits are as good as upper-case ones.
  EXPECT_TRUE(Inspect(Start + ":0300400001020ab0\n" + EndRecord).lineNotes.empty());
  // The longest record is well-formed, with a LF or a CR LF after it.
  for (const char* end : {"", "\r"}) {
    // The extra text is empty or a return, followed by the newline, so the 255-byte record must
    // pass with either line ending and without being taken as cut off.
    EXPECT_TRUE(Inspect(Start + FullRecordAnd(end) + EndRecord).lineNotes.empty())
        << ::testing::PrintToString(std::string(end));
  }

  // Only the low byte of 0x0130 counts: upper address 0x30, configuration.
  const HexInspection high = Inspect(Start + Upper(0x0130) + Data(0, {1}) + EndRecord);
  ASSERT_EQ(high.lineNotes.size(), 1u);
  // The ignored high byte is noted on the extended address record itself; the data after it is
  // well-formed and only appears among the dropped bytes.
  EXPECT_EQ(high.lineNotes[0].problems, unsigned{UpperHighByte});
  EXPECT_EQ(high.lineNotes[0].upperAddress, 0x30);
  ASSERT_EQ(high.dropped.size(), 1u);
  EXPECT_EQ(high.dropped[0].reason, DropReason::ConfigSkipped);

  // The end record right after an extended address is data: the load goes on
  // to the next one, and reads the record between them.
  const HexInspection passed = Inspect(Start + Upper(0) + EndRecord + Data(0x30, {7}) + EndRecord);
  EXPECT_EQ(passed.endLine, 6u);
  EXPECT_EQ(passed.fileCode[0x30], 7);
  EXPECT_FALSE(passed.afterEnd);

  const HexInspection after = Inspect(Start + EndRecord + Data(0x30, {7}) + Data(0x40, {8}));
  EXPECT_EQ(after.endLine, 3u);
  // Must hold before the optional is dereferenced on the next check.
  ASSERT_TRUE(after.afterEnd);
  EXPECT_EQ(*after.afterEnd, (LineSpan{4, 5}));
  // Records behind the end are reported by their lines but not loaded, so the cell they name stays
  // empty. The loss shows up as a warning and not as a dropped range.
  EXPECT_TRUE(CellEmpty(after.fileCode[0x30]));
  EXPECT_TRUE(after.HasWarnings());
}

TEST(HexInspectTest, EepromFramesOnlyWithAnEepromRecord) {
  const HexInspection none = Inspect(Start + EndRecord);
  EXPECT_FALSE(none.eepromSeen);
  EXPECT_EQ(none.wire.eepromFrames, 0u);

  const HexInspection some = Inspect(Start + Upper(0xF0) + Data(0, {1}) + EndRecord);
  EXPECT_TRUE(some.eepromSeen);
  EXPECT_EQ(some.firstEepromLine, 4u);
  // One byte in the file is enough for every offset to be sent, which also makes the total on the
  // wire larger.
  EXPECT_EQ(some.wire.eepromFrames, EepromCellsSent);
  EXPECT_GT(some.wire.total, none.wire.total);

  // Even a record whose bytes all fall outside the image makes the write
  // send every EEPROM frame.
  const HexInspection outside = Inspect(Start + Upper(0xF0) + Data(0x500, {1}) + EndRecord);
  // 0xF00500 lies past the EEPROM image, which ends at 0xF003FF. The frames depend on whether such
  // a record was seen, not on whether a cell was filled.
  EXPECT_TRUE(outside.eepromSeen);
  EXPECT_EQ(outside.wire.eepromFrames, EepromCellsSent);
}

TEST(HexInspectTest, CodeFramesAndTheVectorCopy) {
  const HexInspection inspection =
      Inspect(Start + Data(0x20, {1}) + Data(0x7F, {2}) + Data(0x126, {3}) + EndRecord);
  // Frames begin at the next filled cell and not on fixed boundaries. The one at 0 covers 64
  // cells, so 0x20 lies inside it and gets no frame of its own; the next filled cells are 0x7F and
  // 0x126. The last frame comes from the bytes Start puts at 0, which are moved to the vector
  // copy.
  EXPECT_EQ(inspection.codeFrameStarts,
            (std::vector<std::uint32_t>{0, 0x7F, 0x126, VectorCopyAddress}));
  EXPECT_TRUE(inspection.vectorCopySent);
  EXPECT_EQ(inspection.wire.codeFrames, 4u);

  const HexInspection empty = Inspect(EndRecord);
  // Even without any data the frame at 0 is sent. Nothing was at 0 in the file to be moved, so the
  // vector copy stays empty and gets no frame.
  EXPECT_EQ(empty.codeFrameStarts, (std::vector<std::uint32_t>{0}));
  EXPECT_FALSE(empty.vectorCopySent);
  EXPECT_FALSE(empty.HasWarnings());
}

TEST(HexInspectTest, RecordsBehindLoneCarriageReturns) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t hidden;
    std::vector<LineSpan> lines;
  } cases[] = {
      {"LF", ":0100000011EE\n:0100010022DC\n:00000001FF\n", 0, {}},
      {"CR LF", ":0100000011EE\r\n:0100010022DC\r\n:00000001FF\r\n", 0, {}},
      {"CR alone", ":0100000011EE\r:0100010022DC\r:00000001FF\r", 2, {{1, 1}}},
      {"CR alone on two lines",
       ":0100000011EE\r:0100010022DC\n:0100020033CA\r:00000001FF\n",
       2,
       {{1, 2}}},
      // Lines after the end record are not read at all, and said so apart.
      {"after the end record", ":00000001FF\n:0100000011EE\r:0100010022DC\n", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexInspection inspection = Inspect(c.text);
    ASSERT_TRUE(inspection.Writable());
    EXPECT_EQ(inspection.hiddenRecords, c.hidden);
    EXPECT_EQ(inspection.hidingLines, c.lines);
    // Nothing is claimed for a count of 0, because other causes can still warn: the last case has
    // a line behind the end record.
    if (c.hidden != 0) {
      EXPECT_TRUE(inspection.HasWarnings());
    }
  }
}

TEST(HexInspectTest, RefusedAndUnreadableFiles) {
  const HexInspection blank = Inspect(Start + "\n" + EndRecord);
  // Readable says the text could be read at all, Writable that it may also be sent. A blank line
  // is read without trouble and still refuses the whole file.
  EXPECT_TRUE(blank.readable);
  EXPECT_FALSE(blank.Writable());
  EXPECT_EQ(blank.check.verdict, HexCheck::EmptyLine);
  EXPECT_EQ(blank.check.line, 3u);

  const HexInspection empty = Inspect("");
  EXPECT_TRUE(empty.readable);
  EXPECT_FALSE(empty.Writable()) << "only the jump would be sent";
  EXPECT_EQ(empty.check.verdict, HexCheck::EmptyFile);
  EXPECT_TRUE(Inspect(EndRecord).Writable()) << "an empty program on purpose";

  const HexInspection noColon = Inspect(Start + EndRecord + "x\n");
  EXPECT_EQ(noColon.check.verdict, HexCheck::NoStartCode);
  EXPECT_EQ(noColon.check.line, 4u);

  const TempHexFile file(Start + EndRecord);
  EXPECT_TRUE(InspectHexFile(file.path()).Writable());
  // One path does not exist and the other is a folder. Both must end as unreadable with a failure
  // text rather than as an empty file, whose verdict would be a different one.
  for (const auto& path : {file.folder() / "missing.hex", file.folder()}) {
    const HexInspection inspection = InspectHexFile(path);
    EXPECT_FALSE(inspection.readable);
    EXPECT_FALSE(inspection.Writable());
    EXPECT_FALSE(inspection.readFailure.empty());
  }
}

// The analysis's own idea of each cell, and the images the write builds,
// over crafted files and the examples: they must agree, and every filled
// cell must either reach the board as written or be listed as dropped.
TEST(HexInspectTest, AgreesWithTheImagesTheLoadBuilds) {
  // The crafted texts gather the hard cases: bytes at the vector copy, a copy without a frame, the
  // edges of both images, EEPROM aliases, malformed lines and an overlong one. The examples add
  // whole programs.
  const std::string texts[] = {
      Start + Data(0x7F38, {1, 2, 3, 4, 5, 6, 7, 8}) + Data(0x7F70, {1, 2, 3, 4, 5, 6, 7, 8, 9}) +
          EndRecord,
      Upper(0) + Data(1, {1, 2, 3, 4, 5, 6, 7}) + Data(0x7F40, {9, 9}) + EndRecord,
      Start + Upper(1) + Data(0xFFFE, {1, 2, 3, 4}) + Upper(0x20) + Data(0, {1}) + EndRecord,
      Start + Upper(0xF0) + Data(0xFF, {1, 2}) + Data(0x3FF, {3, 4}) + Upper(0xF1) + Data(5, {6}) +
          Data(0xFFFF, {7, 8}) + EndRecord,
      Start + ":0300400001020301\n:03005000010G03A7\n:\n:ZZ00600001FF\n" + Upper(0) + Upper(0) +
          Upper(0) + EndRecord + Data(0x10, {1, 2}) + Data(0x11, {3}) + EndRecord,
      Start + FullRecordAnd(std::string(5000, 'Z')) + EndRecord,
      ExampleText("blink.hex"),
      ExampleText("control_bytes.hex"),
      ExampleText("eeprom_config.hex"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // An example that came back empty would compare nothing of worth, so it stops the test here.
    ASSERT_FALSE(text.empty());
    const HexInspection inspection = Inspect(text);
    ASSERT_TRUE(inspection.Writable());

    MemoryImages loaded;
    // A source of its own, as the load has to start from the first line independently of the
    // inspection.
    MemoryLineSource source(text);
    std::vector<HexRecordEvent> events;
    const HexLoadResult result = LoadHexLines(
        source, loaded, [] { return false; },
        [&events](const HexRecordEvent& event) { events.push_back(event); });
    // Compared before the reset vector is moved, because fileCode shows the cells as the file
    // filled them. The move changes the loaded code buffer, after which it matches the
    // inspection's images instead.
    EXPECT_EQ(inspection.fileCode, loaded.CodeBuffer);
    EXPECT_EQ(inspection.fileEeprom, loaded.DataBuffer);
    EXPECT_EQ(inspection.eepromSeen, result.eepromSeen);
    loaded.RelocateResetVector();
    EXPECT_EQ(inspection.images.CodeBuffer, loaded.CodeBuffer);

    // An overwritten byte is one the file held before the one that stays.
    const auto dropped = [&inspection](std::uint32_t address) {
      for (const DroppedRange& range : inspection.dropped) {
        // Such a range names a cell that is still filled, by the later byte. That byte may well
        // reach the board, so counting the range here would report the cell as both sent and
        // dropped.
        if (range.reason == DropReason::Overwritten) continue;
        if (address >= range.first && address <= range.last) return true;
      }
      return false;
    };
    // True when some code frame covers the cell. It says nothing about the value there, which is
    // compared separately.
    const auto sent = [&inspection](std::uint32_t cell) {
      for (std::uint32_t start : inspection.codeFrameStarts) {
        if (cell >= start && cell < start + CodeFrameLength) return true;
      }
      return false;
    };
    for (std::uint32_t cell = 0; cell < CodeBufferSize; ++cell) {
      const std::uint16_t value = inspection.fileCode[cell];
      if (CellEmpty(value)) continue;
      // The first bytes of the program reach the board at the vector copy, so cell 3 is looked for
      // at 0x7F3B. All other cells are sent from where they are.
      const std::uint32_t to = cell < sizeof ResetVectorCode ? VectorCopyAddress + cell : cell;
      // Both parts are needed. In the first text cell 0x7F38 is inside a frame, but the file's 1
      // was replaced by the moved 0x10. In the second, cell 1 moves intact to 0x7F39, yet no frame
      // covers it because 0x7F38 is empty.
      const bool asWritten = sent(to) && inspection.images.CodeBuffer[to] == value;
      // Unequal means that exactly one holds: a filled cell neither vanishes without a report nor
      // is reported although it arrives.
      EXPECT_NE(asWritten, dropped(cell)) << "code cell " << cell;
    }
  }
}

}  // namespace
}  // namespace zelvor::testing
