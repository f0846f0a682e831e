#include <gtest/gtest.h>

#include "tests/support/DownloadFixture.h"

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

class HexReaderTest : public DownloadFixture {
 protected:
  // Runs the load pass over text and gives the EEPROM-seen flag.
  bool Load(const std::string& text) {
    file = std::make_unique<TempHexFile>(text);
    HexTextReader reader;
    EXPECT_TRUE(reader.Open(file->path()));
    return frm.LoadHexFile(reader);
  }

  bool Scan(const std::string& text) {
    file = std::make_unique<TempHexFile>(text);
    HexTextReader reader;
    EXPECT_TRUE(reader.Open(file->path()));
    return frm.ScanHexFile(reader);
  }

  static std::vector<std::uint16_t> Code(std::uint32_t from, std::uint32_t count) {
    return {CodeBuffer.begin() + from, CodeBuffer.begin() + from + count};
  }
  static std::vector<std::uint16_t> Data(std::uint32_t from, std::uint32_t count) {
    return {DataBuffer.begin() + from, DataBuffer.begin() + from + count};
  }
  static std::size_t FilledCodeCells() {
    return static_cast<std::size_t>(
        std::count_if(CodeBuffer.begin(), CodeBuffer.end(), [](auto c) { return !CellEmpty(c); }));
  }
};

TEST_F(HexReaderTest, WorkedExamples) {
  EXPECT_FALSE(Load(":040010001122334442\n:00000001FF\n"));
  EXPECT_EQ(Code(0x10, 4), (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(FilledCodeCells(), 4u);

  ClearBuffers();
  EXPECT_TRUE(Load(":0200000400F00A\n:040010001122334442\n:00000001FF\n"));
  EXPECT_EQ(UpperAddress, 0xF0);
  EXPECT_EQ(Data(0x10, 4), (std::vector<std::uint16_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(FilledCodeCells(), 0u);

  ClearBuffers();
  EXPECT_FALSE(Load(":020000040030CA\n:040010001122334442\n:00000001FF\n"));
  EXPECT_EQ(UpperAddress, 0x30);
  EXPECT_EQ(FilledCodeCells(), 0u);

  ClearBuffers();
  EXPECT_FALSE(Load(":020000040130C9\n:040010001122334442\n"));
  EXPECT_EQ(UpperAddress, 0x30);
  EXPECT_EQ(FilledCodeCells(), 0u);
}

TEST_F(HexReaderTest, CheckPassAcceptsOnlyLinesStartingWithColon) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {":00000001FF\n", nullptr},
      {":00000001FF", nullptr},  // last line without a line end
      {":00000001FF\r\n", nullptr},
      {"", nullptr},  // a file without lines
      {":\n", nullptr},
      {":0100000000FF\n:00000001FF\ngarbage after the end record\n", "Invalid HEX file structure"},
      {":00000001FF\n\n", "Invalid HEX file length"},      // line end after the last line
      {":00000001FF\r\n\r\n", "Invalid HEX file length"},  // same with CR LF
      {":0100000000FF\n\n:00000001FF\n", "Invalid HEX file length"},
      {":00000001FF\n\n:00000001FF\n", "Invalid HEX file length"},  // after the end record
      {" :00000001FF\n", "Invalid HEX file structure"},
      {";00000001FF\n", "Invalid HEX file structure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    ErrorShown = false;
    view.status.clear();
    EXPECT_EQ(Scan(c.text), c.error == nullptr);
    EXPECT_EQ(view.status, c.error ? c.error : "");
  }
}

TEST_F(HexReaderTest, LineAfterExtendedAddressIsAlwaysData) {
  // The end record right after a type 04 is a data record of count 0: the
  // pass goes on and stores the next record.
  EXPECT_FALSE(Load(":020000040000FA\n:00000001FF\n:0100200055AA\n:00000001FF\n"));
  EXPECT_EQ(Code(0x20, 1), std::vector<std::uint16_t>{0x55});

  // A second type 04 is taken as two data bytes at UpperAddress * 0x10000
  // (positions 3-6 give 0); UpperAddress keeps the first record's value.
  ClearBuffers();
  EXPECT_FALSE(Load(":020000040001F9\n:020000040002F8\n:0100300077AA\n"));
  EXPECT_EQ(UpperAddress, 0x01);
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
  for (std::uint32_t i = 0; i < 255; ++i) ASSERT_EQ(CodeBuffer[0x100 + i], i);
  EXPECT_EQ(CodeBuffer[0x1FF], EmptyCell);
  EXPECT_EQ(UpperAddress, 3);
}

TEST_F(HexReaderTest, ClearBuffersEmptiesEverySentEepromCell) {
  EXPECT_TRUE(Load(":0200000400F00A\n:02000000AABB99\n:0200FE00CCDD57\n:02010000EEFF10\n"));
  ASSERT_EQ(Data(0, 2), (std::vector<std::uint16_t>{0xAA, 0xBB}));
  ClearBuffers();
  EXPECT_TRUE(std::all_of(DataBuffer.begin(), DataBuffer.begin() + EepromCellsSent,
                          [](auto c) { return c == EmptyCell; }));
  EXPECT_EQ(FilledCodeCells(), 0u);
}

}  // namespace
}  // namespace zelvor::testing
