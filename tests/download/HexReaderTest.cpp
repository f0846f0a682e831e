#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "download/HexReader.h"
#include "download/HexText.h"
#include "tests/support/TempHexFile.h"

namespace zelvor::testing {
namespace {

struct FieldCase {
  const char* line;
  std::uint32_t count;
  std::uint32_t address;
  const char* type;
  std::uint8_t firstData;
  std::uint16_t upper;
};

TEST(HexFieldTest, FixedPositionsAndDefaults) {
  const FieldCase cases[] = {
      {":040010001122334442", 4, 0x0010, "00", 0x11, 0x22},
      {":ZZ0010001122", 1, 0x0010, "00", 0x11, 0x22},   // count not hex: 1
      {":02ZZZZ00AB", 2, 2, "00", 0xAB, 0x00},          // address not hex: 2, not 0
      {":02001000G1", 2, 0x0010, "00", 0x00, 0x00},     // data not hex: 0x00
      {":0a00ff00bcde", 10, 0x00FF, "00", 0xBC, 0xDE},  // lower case reads as upper
      {":020000040130C9", 2, 0, "04", 0x01, 0x30},      // only positions 11-12 count
      {":2", 1, 2, "", 0x00, 0x00},                     // short line: every field defaults
      {":", 1, 2, "", 0x00, 0x00},
      {":1", 1, 2, "", 0x00, 0x00},
      {":10 0100", 16, 2, "0", 0x00, 0x00},  // a space is not a digit
      {":FF000000AB", 255, 0, "00", 0xAB, 0x00},
      {":01000000+1", 1, 0, "00", 0x00, 0x00},  // a sign is not a digit either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RecordByteCount(c.line), c.count);
    EXPECT_EQ(RecordAddress(c.line), c.address);
    EXPECT_EQ(RecordType(c.line), c.type);
    EXPECT_EQ(RecordDataByte(c.line, 0), c.firstData);
    EXPECT_EQ(RecordUpperAddress(c.line), c.upper);
  }
}

// The two passes over bytes in memory, each on images of its own: no file,
// no window, nothing shared between cases.
class HexReaderTest : public ::testing::Test {
 protected:
  // Runs the load pass over text and gives the EEPROM-seen flag.
  bool Load(const std::string& text) {
    MemoryLineSource source(text);
    const HexLoadResult result = LoadHexLines(source, images, [] { return false; });
    EXPECT_FALSE(result.readFailed);
    return result.eepromSeen;
  }

  static HexCheckResult Check(const std::string& text) {
    MemoryLineSource source(text);
    return CheckHexLines(source);
  }

  std::vector<std::uint16_t> Code(std::uint32_t from, std::uint32_t count) const {
    return {images.CodeBuffer.begin() + from, images.CodeBuffer.begin() + from + count};
  }
  std::vector<std::uint16_t> Data(std::uint32_t from, std::uint32_t count) const {
    return {images.DataBuffer.begin() + from, images.DataBuffer.begin() + from + count};
  }
  std::size_t FilledCodeCells() const {
    return static_cast<std::size_t>(std::count_if(
        images.CodeBuffer.begin(), images.CodeBuffer.end(), [](auto c) { return !CellEmpty(c); }));
  }

  MemoryImages images;
};

TEST_F(HexReaderTest, WorkedExamples) {
  EXPECT_FALSE(Load(":040010001122334442\n:00000001FF\n"));
  EXPECT_EQ(Code(0x10, 4), (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(FilledCodeCells(), 4u);

  images.ClearBuffers();
  EXPECT_TRUE(Load(":0200000400F00A\n:040010001122334442\n:00000001FF\n"));
  EXPECT_EQ(images.UpperAddress, 0xF0);
  EXPECT_EQ(Data(0x10, 4), (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(FilledCodeCells(), 0u);

  images.ClearBuffers();
  EXPECT_FALSE(Load(":020000040030CA\n:040010001122334442\n:00000001FF\n"));
  EXPECT_EQ(images.UpperAddress, 0x30);
  EXPECT_EQ(FilledCodeCells(), 0u);

  images.ClearBuffers();
  EXPECT_FALSE(Load(":020000040130C9\n:040010001122334442\n"));
  EXPECT_EQ(images.UpperAddress, 0x30);
  EXPECT_EQ(FilledCodeCells(), 0u);
}

TEST_F(HexReaderTest, CheckPassAcceptsOnlyLinesStartingWithColon) {
  struct Case {
    std::string text;
    HexCheck verdict;
    std::size_t line;
  } cases[] = {
      {":00000001FF\n", HexCheck::Accepted, 0},
      {":00000001FF", HexCheck::Accepted, 0},  // last line without a line end
      {":00000001FF\r\n", HexCheck::Accepted, 0},
      // A file without lines would send only the jump into the bootloader.
      {"", HexCheck::EmptyFile, 1},
      {":\n", HexCheck::Accepted, 0},
      {":00\r00001FF\n", HexCheck::Accepted, 0},  // a lone CR inside a line is no line end
      {":0100000000FF\n:00000001FF\ngarbage after the end record\n", HexCheck::NoStartCode, 3},
      {":00000001FF\n\n", HexCheck::EmptyLine, 2},      // line end after the last line
      {":00000001FF\r\n\r\n", HexCheck::EmptyLine, 2},  // same with CR LF
      {":0100000000FF\n\n:00000001FF\n", HexCheck::EmptyLine, 2},
      {":00000001FF\n\n:00000001FF\n", HexCheck::EmptyLine, 2},  // after the end record
      {" :00000001FF\n", HexCheck::NoStartCode, 1},
      {";00000001FF\n", HexCheck::NoStartCode, 1},
      // A CR that ends the file is the last line, not a line end.
      {":00000001FF\n\r", HexCheck::NoStartCode, 2},
      {":00000001FF\r", HexCheck::Accepted, 0},
      {std::string(":00000001FF\n") + '\0' + "\n", HexCheck::NoStartCode, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const HexCheckResult result = Check(c.text);
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.line, c.line);
  }
  EXPECT_EQ(HexCheckText(HexCheck::EmptyLine), "Invalid HEX file length");
  EXPECT_EQ(HexCheckText(HexCheck::NoStartCode), "Invalid HEX file structure");
  EXPECT_EQ(HexCheckText(HexCheck::Unreadable), "Cannot Read HEX File");
  EXPECT_EQ(HexCheckText(HexCheck::EmptyFile), "Invalid HEX file length");
  EXPECT_EQ(HexCheckReason(HexCheck::EmptyFile), "the file is empty");
  EXPECT_EQ(HexCheckReason(HexCheck::EmptyLine), "");
}

TEST(HexLineSourceTest, RecordsHiddenBehindLoneCarriageReturns) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> hidden;  // per line read
  } cases[] = {
      {":00000001FF\n", {0}},
      {":0100000011EE\r\n:00000001FF\r\n", {0, 0}},
      {":0100000011EE\r:0100010022DC\r:00000001FF\r", {2}},
      {":0100000011EE\r:00000001FF\n:0100000011EE\n", {1, 0}},
      {":01\r00\r\n", {0}},  // a CR that no record follows hides none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    MemoryLineSource source(c.text);
    std::vector<std::uint64_t> hidden;
    std::string line;
    while (!source.AtEnd() && source.ReadLine(line))
      hidden.push_back(source.LastLineHiddenRecords());
    EXPECT_EQ(hidden, c.hidden);
  }
  // A CR at the end of one read's bytes and the record after it in the next.
  std::string text = ":00" + std::string(4096 - 4, '0') + "\r:00000001FF\r";
  MemoryLineSource source(text);
  std::string line;
  ASSERT_TRUE(source.ReadLine(line));
  EXPECT_EQ(source.LastLineHiddenRecords(), 1u);
}

TEST_F(HexReaderTest, OverlongLinesKeepOnlyWhatFieldsReach) {
  // A record of 255 bytes followed by a megabyte of junk on the same line
  // reads as the record alone; the line ends where the junk ends, CR LF or not.
  std::string record = ":FF000000";
  for (int i = 0; i < 255; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", 255 - i);
    record += pair;
  }
  const std::string junk(1 << 20, 'Z');
  const std::string next = ":0100000112EC";
  struct EndCase {
    const char* end;
    // What the first line holds beyond the record and the junk.
    std::size_t beyond;
  };
  for (const EndCase& c : {EndCase{"\n", 0}, EndCase{"\r\n", 0}, EndCase{"\r", 1 + next.size()}}) {
    const std::string end = c.end;
    SCOPED_TRACE(::testing::PrintToString(end));
    const std::string text = record + junk + end + next + "\n:00000001FF\n";
    MemoryLineSource source(text);
    std::string line;
    ASSERT_TRUE(source.ReadLine(line));
    EXPECT_EQ(line.size(), LongestUsefulLine);
    EXPECT_EQ(line.substr(0, record.size()), record);
    EXPECT_EQ(source.LastLineLength(), record.size() + junk.size() + c.beyond);
    ASSERT_TRUE(source.ReadLine(line));
    EXPECT_EQ(line, end == "\r" ? ":00000001FF" : next)
        << "a lone CR inside the file is no line end";
    EXPECT_EQ(source.LastLineLength(), line.size());

    MemoryImages own;
    MemoryLineSource loadSource(text);
    LoadHexLines(loadSource, own, [] { return false; });
    for (std::uint32_t i = 0; i < 255; ++i) ASSERT_EQ(own.CodeBuffer[i], 255 - i) << i;
  }
  // A line that ends exactly where the kept characters end still drops its CR.
  const std::string exact(LongestUsefulLine, ':');
  const std::string text = exact + "\r\n:\n";
  MemoryLineSource source(text);
  std::string line;
  ASSERT_TRUE(source.ReadLine(line));
  EXPECT_EQ(line, exact);
  EXPECT_EQ(source.LastLineLength(), LongestUsefulLine);
  ASSERT_TRUE(source.ReadLine(line));
  EXPECT_EQ(line, ":");
  EXPECT_EQ(source.LastLineLength(), 1u);
  EXPECT_TRUE(source.AtEnd());
}

TEST_F(HexReaderTest, LoadPassStopsWhenCancelled) {
  MemoryLineSource source(":0100000011EE\n:0100010022DC\n:0100020033CA\n");
  int lines = 0;
  LoadHexLines(source, images, [&] { return ++lines > 2; });
  EXPECT_EQ(Code(0, 3), (std::vector<std::uint16_t>{0x11, 0x22, EmptyCell}));
}

TEST(ReadHexFileTest, ReadsOnceWithinTheLimit) {
  const std::string text = ":0100000011EE\n:00000001FF\n";
  const TempHexFile file(text);
  const TempHexFile big(std::string(HexText::BlockSize * 2 + 7, ':'));
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::uint64_t limit;
    HexFileRead::Outcome outcome;
    std::uint64_t size;
    // A word the reason must hold; empty: no reason.
    std::string reason;
  } cases[] = {
      {"regular file", file.path(), HexFileSizeLimit, HexFileRead::Outcome::Read, text.size(), ""},
      {"exactly at the limit", file.path(), text.size(), HexFileRead::Outcome::Read, text.size(),
       ""},
      {"a byte over the limit", file.path(), text.size() - 1, HexFileRead::Outcome::Failed, 0,
       "more than"},
      {"several blocks", big.path(), HexFileSizeLimit, HexFileRead::Outcome::Read,
       HexText::BlockSize * 2 + 7, ""},
      {"missing", file.folder() / "missing.hex", HexFileSizeLimit, HexFileRead::Outcome::Failed, 0,
       "No such file"},
      {"a folder", file.folder(), HexFileSizeLimit, HexFileRead::Outcome::Failed, 0, "directory"},
#ifndef _WIN32
      // A device without end and without a size: the limit ends it.
      {"/dev/zero", "/dev/zero", 3 * HexText::BlockSize + 1, HexFileRead::Outcome::Failed, 0,
       "more than"},
      {"/dev/null", "/dev/null", HexFileSizeLimit, HexFileRead::Outcome::Read, 0, ""},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexFileRead read = ReadHexFile(c.path, {}, c.limit);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.text.Size(), c.size);
    if (c.reason.empty()) {
      EXPECT_EQ(read.reason, "");
    } else {
      EXPECT_NE(read.reason.find(c.reason), std::string::npos) << read.reason;
    }
  }
  const HexFileRead read = ReadHexFile(file.path());
  HexTextLineSource source(read.text);
  std::string line;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(source.Rewind());
    ASSERT_TRUE(source.ReadLine(line));
    EXPECT_EQ(line, ":0100000011EE") << "every pass starts again at the first line";
  }
  EXPECT_EQ(SizeLimitText(HexFileSizeLimit), "64 MiB");
}

TEST(HexTextTest, LinesAcrossBlocksReadAsFromOneString) {
  // A record that straddles the border between two blocks.
  std::string text(HexText::BlockSize - 5, '\n');
  text += ":0100000011EE\n:00000001FF\n";
  const HexText held(text);
  ASSERT_EQ(held.Size(), text.size());
  HexTextLineSource blocks(held);
  MemoryLineSource whole(text);
  std::string a;
  std::string b;
  std::size_t lines = 0;
  while (!whole.AtEnd()) {
    ASSERT_FALSE(blocks.AtEnd());
    ASSERT_TRUE(whole.ReadLine(a));
    ASSERT_TRUE(blocks.ReadLine(b));
    ASSERT_EQ(a, b) << lines;
    ++lines;
  }
  EXPECT_TRUE(blocks.AtEnd());
  EXPECT_EQ(b, ":00000001FF");
}

TEST_F(HexReaderTest, LineAfterExtendedAddressIsAlwaysData) {
  // The end record right after a type 04 is a data record of count 0: the
  // pass goes on and stores the next record.
  EXPECT_FALSE(Load(":020000040000FA\n:00000001FF\n:0100200055AA\n:00000001FF\n"));
  EXPECT_EQ(Code(0x20, 1), std::vector<std::uint16_t>{0x55});

  // A second type 04 is taken as two data bytes at UpperAddress * 0x10000
  // (positions 3-6 give 0); UpperAddress keeps the first record's value.
  images.ClearBuffers();
  EXPECT_FALSE(Load(":020000040001F9\n:020000040002F8\n:0100300077AA\n"));
  EXPECT_EQ(images.UpperAddress, 0x01);
  EXPECT_EQ(Code(0x10000, 2), (std::vector<std::uint16_t>{0x00, 0x02}));
  EXPECT_EQ(Code(0x10030, 1), std::vector<std::uint16_t>{0x77});
}

TEST_F(HexReaderTest, StopsAtEndRecordAndStoresOtherTypesAsData) {
  EXPECT_FALSE(
      Load(":0100000211EC\n:0100010322DA\n:0100020533C7\n:01000306440F\n"
           ":00000001FF\n:0100040055A6\n"));
  EXPECT_EQ(Code(0, 5), (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44, EmptyCell}));
}

TEST_F(HexReaderTest, AddressClasses) {
  // 0x200000 itself is code (and outside the image); above it up to
  // 0xF00000 is skipped; from 0xF00000 on is EEPROM.
  EXPECT_TRUE(
      Load(":020000040020DA\n:0100000011EE\n"  // 0x200000: code, out of the image
           ":020000040030CA\n:0100000022DD\n"  // 0x300000: configuration, skipped
           ":0200000400F00A\n:0100050033C7\n"));
  EXPECT_EQ(FilledCodeCells(), 0u);
  EXPECT_EQ(Data(5, 1), std::vector<std::uint16_t>{0x33});
}

TEST_F(HexReaderTest, CellsOutsideTheImagesAreDropped) {
  EXPECT_TRUE(
      Load(":020000040001F9\n:04FFFE0011223344CC\n"     // 0x1FFFE..0x20001
           ":0200000400F00A\n:0403FE0055667788AA\n"     // EEPROM 0x3FE..0x401
           ":0200000400F00A\n:04FFFE0099AABBCC66\n"));  // EEPROM 0xFFFE..0x10001
  EXPECT_EQ(Code(0x1FFFE, 2), (std::vector<std::uint16_t>{0x11, 0x22}));
  EXPECT_EQ(Data(0x3FE, 2), (std::vector<std::uint16_t>{0x55, 0x66}));
  EXPECT_EQ(FilledCodeCells(), 2u);
}

TEST_F(HexReaderTest, OddRecordsTakeFieldDefaults) {
  EXPECT_FALSE(
      Load(":ZZ01000011EE\n"       // count ZZ: one byte
           ":01ZZZZ0022DD\n"       // address ZZZZ: 2
           ":02001000G1ABBC\n"     // pair G1 stores 0x00 in a filled cell
           ":020020000a0bc9\n"));  // lower case
  EXPECT_EQ(Code(0x0100, 2), (std::vector<std::uint16_t>{0x11, EmptyCell}));
  EXPECT_EQ(Code(0x0002, 1), std::vector<std::uint16_t>{0x22});
  EXPECT_EQ(Code(0x0010, 2), (std::vector<std::uint16_t>{0x00, 0xAB}));
  EXPECT_EQ(Code(0x0020, 2), (std::vector<std::uint16_t>{0x0A, 0x0B}));
}

TEST_F(HexReaderTest, LongRecordAndExtendedAddressOnLastLine) {
  std::string record = ":FF010000";
  for (int i = 0; i < 255; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", i);
    record += pair;
  }
  record += "00\n";
  EXPECT_FALSE(Load(record + ":020000040003F7"));
  for (std::uint32_t i = 0; i < 255; ++i) ASSERT_EQ(images.CodeBuffer[0x100 + i], i);
  EXPECT_EQ(images.CodeBuffer[0x1FF], EmptyCell);
  EXPECT_EQ(images.UpperAddress, 3);
}

// With upper address 0 a line made up after the last one would land in the
// code image: an empty line reads as one byte at address 2.
TEST_F(HexReaderTest, ExtendedAddressOnLastLineTakesNoLineAfterIt) {
  const std::string before = ":040010001122334442\n:0100030055A7\n";
  for (const char* last :
       {":020000040000FA", ":020000040000FA\n", ":020000040000FA\r\n", ":020000040000FA\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(last)));
    images.ClearBuffers();
    std::size_t events = 0;
    const std::string text = before + last;
    MemoryLineSource source(text);
    const HexLoadResult result = LoadHexLines(
        source, images, [] { return false; }, [&events](const HexRecordEvent&) { ++events; });
    EXPECT_FALSE(result.readFailed);
    EXPECT_FALSE(result.eepromSeen);
    EXPECT_EQ(events, 3u);
    EXPECT_EQ(images.UpperAddress, 0);
    EXPECT_EQ(Code(0, 4), (std::vector<std::uint16_t>{EmptyCell, EmptyCell, EmptyCell, 0x55}));
    EXPECT_EQ(Code(0x10, 4), (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(FilledCodeCells(), 5u);
  }
}

TEST_F(HexReaderTest, ClearBuffersEmptiesEverySentEepromCell) {
  EXPECT_TRUE(Load(":0200000400F00A\n:02000000AABB99\n:0200FE00CCDD57\n:02010000EEFF10\n"));
  ASSERT_EQ(Data(0, 2), (std::vector<std::uint16_t>{0xAA, 0xBB}));
  images.ClearBuffers();
  EXPECT_TRUE(std::all_of(images.DataBuffer.begin(), images.DataBuffer.begin() + EepromCellsSent,
                          [](auto c) { return c == EmptyCell; }));
  EXPECT_EQ(FilledCodeCells(), 0u);
}

}  // namespace
}  // namespace zelvor::testing
