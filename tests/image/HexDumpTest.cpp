// Hex dumps of byte ranges of the image.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

// bytes is declared before parser, so it is constructed first; the parser then points into the
// moved vector, which is never resized.
struct Image {
  explicit Image(std::vector<uint8_t> b, int kind = PE_32) : bytes(std::move(b)) {
    parser.Attach(kind, bytes.data(), bytes.size());
  }
  // HexDumpText takes a pointer, not an offset; each row's address is the pointer's distance from
  // the attached base, rounded down to 16.
  std::string Dump(uint64_t off, uint64_t n) { return parser.HexDumpText(bytes.data() + off, n); }
  std::vector<uint8_t> bytes;
  CPeParser parser;
};

}  // namespace

TEST(HexDumpText, TheExamples) {
  Image img(BuildPe(ThreeSectionSpec()));
  // A row is the address, eight cells, " - ", eight more cells, then the characters and '|'. Rows
  // follow one another with no newline.
  EXPECT_EQ(img.Dump(0, 16), "00000000, 4D 5A 90 00 03 00 00 00 - 04 00 00 00 FF FF 00 00 ,MZ..............|");
  // Starting at 0x84, the row is labelled 0x80 and its first four cells are blank (12 spaces). The
  // 20 bytes fill 12 cells of that row and 8 of the 0x90 row, which ends without a separator.
  EXPECT_EQ(img.Dump(0x84, 20),
            "00000080,             4C 01 03 00 - 05 CD 24 50 00 00 00 00 ,    L.....$P....|"
            "00000090, 00 00 00 00 E0 00 0F 01 ,........|");
  // 64 bytes from a row start make exactly four rows.
  EXPECT_EQ(ParseTable(img.Dump(0, 64)).size(), 4u);
}

// Each skipped cell is three spaces and each skipped character one. 0x87 is preceded by 1 + 7*3 =
// 22 spaces; 0x88 by 1 + 8*3 = 25 spaces and then "- ". Bytes 0x20 to 0x7F print as themselves and
// 0x80 prints as '.'.
TEST(HexDumpText, RowEdges) {
  std::vector<uint8_t> b(0x100, 0);
  b[0x87] = 0x41;
  b[0x88] = 0x42;
  b[0x0F] = 0x7F;
  b[0x10] = 0x20;
  b[0x11] = 0x80;
  Image img(b);
  const struct {
    uint64_t off, n;
    std::string text;
  } cases[] = {
      {0x87, 1, "00000080," + std::string(22, ' ') + "41 ," + std::string(7, ' ') + "A|"},
      {0x88, 1, "00000080," + std::string(1 + 24, ' ') + "- 42 ," + std::string(8, ' ') + "B|"},
      {0x0F, 3,
       "00000000," + std::string(1 + 15 * 3 + 2, ' ') + "7F ," + std::string(15, ' ') + "\x7F|" +
           "00000010, 20 80 , .|"},
      {0x20, 16, "00000020, 00 00 00 00 00 00 00 00 - 00 00 00 00 00 00 00 00 ,................|"},
      {0x30, 0x20,
       "00000030, 00 00 00 00 00 00 00 00 - 00 00 00 00 00 00 00 00 ,................|"
       "00000040, 00 00 00 00 00 00 00 00 - 00 00 00 00 00 00 00 00 ,................|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.off);
    EXPECT_EQ(img.Dump(c.off, c.n), c.text);
  }
}

// Comma, bar and backslash are separators in the table text, yet ParseTable must give back three
// cells with these characters as they were.
TEST(HexDumpText, SeparatorBytesStayInTheirCell) {
  std::vector<uint8_t> b(16, 'a');
  b[1] = ',';
  b[2] = '|';
  b[3] = '\\';
  Image img(b);
  const std::string text = img.Dump(0, 16);
  const auto rows = ParseTable(text);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][1], " 61 2C 7C 5C 61 61 61 61 - 61 61 61 61 61 61 61 61 ");
  EXPECT_EQ(rows[0][2], "a,|\\aaaaaaaaaaaa");
  EXPECT_EQ(CPeParser::CharCell(','), ",");
  EXPECT_EQ(CPeParser::CharCell(0x1F), ".");
  EXPECT_EQ(CPeParser::CharCell(0xFF), ".");
}

// Dumps are cut to the attached bytes: 64 requested from 0x10 of 0x13 gives three cells. A null
// pointer, zero length, a start at the end or a pointer outside the mapping gives "". UINT64_MAX
// does not wrap and yields the two rows that exist.
TEST(HexDumpText, RangesAreCutAtTheEndOfTheMapping) {
  std::vector<uint8_t> b(0x13, 0x11);
  Image img(b);
  EXPECT_EQ(img.Dump(0x10, 64), "00000010, 11 11 11 ,...|");
  EXPECT_EQ(img.parser.HexDumpText(nullptr, 16), "");
  EXPECT_EQ(img.Dump(0, 0), "");
  EXPECT_EQ(img.Dump(0x13, 16), "");  // just past the end
  uint8_t elsewhere[16] = {};
  EXPECT_EQ(img.parser.HexDumpText(elsewhere, 16), "");
  EXPECT_EQ(ParseTable(img.Dump(0, UINT64_MAX)).size(), 2u);
}
