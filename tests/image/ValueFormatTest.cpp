/*
 * Checks the parser's static hex helpers and the hex:: texts against fixed examples: padded
 * widths, a 64-bit value joined from two halves, strict hex parsing, and rounding up to an
 * alignment.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "format/HexText.h"
#include "format/PeParser.h"

TEST(ValueFormat, HexTexts) {
  EXPECT_EQ(CPeParser::Hex32(0), "00000000");
  EXPECT_EQ(CPeParser::Hex32(0xC0000020), "C0000020");
  EXPECT_EQ(CPeParser::Hex8(10), "0A");
  EXPECT_EQ(CPeParser::Hex8(0xFF), "FF");
  // With two arguments the second is the high half: 1 and 0x40001000 give 140001000, while a zero
  // high half leaves the eight padded low digits.
  EXPECT_EQ(CPeParser::Hex64(0x40001000, 1), "140001000");
  EXPECT_EQ(CPeParser::Hex64(0x1000, 0), "00001000");
  EXPECT_EQ(CPeParser::Hex64(0, 0xFFFFFFFF), "FFFFFFFF00000000");
  EXPECT_EQ(CPeParser::Hex64(0x8000000000000010ull), "8000000000000010");
}

// The other texts of format/HexText.h: fixed widths, values named in
// messages, digests' bytes, the JSON's lower-case values.
TEST(ValueFormat, TheOtherHexTexts) {
  EXPECT_EQ(hex::Fixed(0x8664, 4), "8664");
  EXPECT_EQ(hex::Fixed(0x12345, 4), "2345");  // the low digits
  EXPECT_EQ(hex::Prefixed(0x400000), "0x00400000");
  EXPECT_EQ(hex::Prefixed(0x140000000ull), "0x140000000");
  const std::vector<uint8_t> bytes = {0x00, 0xAB, 0x0F, 0xF0};
  EXPECT_EQ(hex::Bytes(bytes), "00AB0FF0");
  EXPECT_EQ(hex::Bytes(bytes, hex::Case::kLower), "00ab0ff0");
  EXPECT_EQ(hex::Bytes({}), "");
  for (const auto& [value, text] : std::vector<std::pair<uint64_t, std::string>>{
           {0, "0"}, {0xA, "a"}, {0x1000, "1000"}, {0xFFFFFFFFFFFFFFFFull, "ffffffffffffffff"}}) {
    char buf[16];
    char* end = buf + sizeof buf;
    // PutLowerBefore writes digits backwards, ending at end, and returns where they start; 16
    // bytes hold the largest value.
    EXPECT_EQ(std::string(hex::PutLowerBefore(end, value), end), text);
  }
}

TEST(ValueFormat, ParseHex) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"1a", 0x1A},          {"1A", 0x1A},        {"", 0},
      {"0x10", 0},           {" 10", 0},          {"10 ", 0},
      {"-1", 0},             {"1G", 0},           {"FFFFFFFF", 0xFFFFFFFF},
      {"123456789", 0x23456789}, {"0", 0},        {"a00", 0xA00},
      {"\xE4\xB8\xAD", 0},  // a non-ASCII character
  };
  // Any prefix, space, sign or non-hex character gives 0, and past eight digits only the low 32
  // bits remain: 123456789 reads as 0x23456789.
  for (const auto& c : cases) EXPECT_EQ(CPeParser::ParseHex(c.text), c.value) << '"' << c.text << '"';
}

TEST(ValueFormat, AlignUp) {
  const struct {
    uint32_t value, alignment, aligned;
  } cases[] = {
      {0, 0x200, 0x200},      {0x200, 0x200, 0x200},   {0x201, 0x200, 0x400},
      {0x100, 0x1000, 0x1000}, {0x1000, 0x200, 0x1000}, {0x1001, 0x200, 0x1200},
      {0x1200, 0x1000, 0x2000}, {7, 1, 7},
  };
  // 0 rounds up to a whole alignment, not to 0: 0 to 0x200 gives 0x200.
  for (const auto& c : cases)
    EXPECT_EQ(CPeParser::AlignUp(c.value, c.alignment), c.aligned) << std::hex << c.value << " to " << c.alignment;
}
