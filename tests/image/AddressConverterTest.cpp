/*
 * Checks ConvertRva on 32- and 64-bit images built from the same three-section spec, and on a
 * parser that holds no image. A table pairs each typed input with the expected outcome, file
 * offset, VA, section name and message, and one loop compares all five fields for every row. The
 * rows cover accepted spellings, malformed text, RVAs that map to no byte, and the header range
 * below the first section.
 */
#include <gtest/gtest.h>

#include "text/AddressConverter.h"
#include "PeBuilder.h"
#include "format/PeParser.h"

TEST(AddressConverter, InputsAndResults) {
  PeSpec spec32 = ThreeSectionSpec(PE_32);
  // With this size .text covers RVAs 0x1000 up to 0x2000, so 0x1A2B lies in it and maps to 0x1A2B
  // - 0x1000 + 0x400 = 0xE2B.
  spec32.sections[0].virtualSize = 0x1000;
  // The 64-bit spec is a copy, so it keeps the widened .text and differs only in kind; its VAs
  // start from 0x140000000 instead of 0x400000.
  PeSpec spec64 = spec32;
  spec64.kind = PE_64;
  auto b32 = BuildPe(spec32);
  auto b64 = BuildPe(spec64);
  // none is never attached: malformed text still gives kBadInput with its message, while
  // well-formed text gives kNothing.
  CPeParser pe32, pe64, none;
  pe32.Attach(PE_32, b32.data(), b32.size());
  pe64.Attach(PE_64, b64.data(), b64.size());

  const struct {
    CPeParser* parser;
    const char* input;
    RvaConversion::Outcome outcome;
    const char *foa, *va, *section;
    // message defaults to empty, so only the kBadInput rows spell one out.
    const char* message = "";
  } cases[] = {
      {&pe32, "1000", RvaConversion::kConverted, "00000400", "00401000", ".text"},
      {&pe32, "1a2b", RvaConversion::kConverted, "00000E2B", "00401A2B", ".text"},
      {&pe32, "1A2B", RvaConversion::kConverted, "00000E2B", "00401A2B", ".text"},
      {&pe32, "2010", RvaConversion::kConverted, "00000610", "00402010", ".rdata"},
      {&pe64, "1000", RvaConversion::kConverted, "00000400", "140001000", ".text"},
      // Blanks around the value and a leading 0x are read past.
      {&pe32, "0x1000", RvaConversion::kConverted, "00000400", "00401000", ".text"},
      {&pe32, "0X1a2b", RvaConversion::kConverted, "00000E2B", "00401A2B", ".text"},
      {&pe32, " 1000 ", RvaConversion::kConverted, "00000400", "00401000", ".text"},
      {&pe32, "\t0x2010  ", RvaConversion::kConverted, "00000610", "00402010", ".rdata"},
      {&pe32, "0x10", RvaConversion::kConverted, "00000010", "00400010", "(PE头)"},
      {&pe32, "12345678", RvaConversion::kNothing, "", "", ""},  // a well-formed RVA beyond the image
      {&pe32, "0x00001000", RvaConversion::kConverted, "00000400", "00401000", ".text"},
      // Whatever is not one to eight hexadecimal digits says so.
      {&pe32, "", RvaConversion::kBadInput, "", "", "", "请输入十六进制 RVA"},
      {&pe32, "   ", RvaConversion::kBadInput, "", "", "", "请输入十六进制 RVA"},
      {&pe32, "0x", RvaConversion::kBadInput, "", "", "", "请输入十六进制 RVA"},
      {&pe32, "123456789", RvaConversion::kBadInput, "", "", "", "RVA 至多 8 位"},
      {&pe32, "0x123456789", RvaConversion::kBadInput, "", "", "", "RVA 至多 8 位"},
      {&pe32, "xyz", RvaConversion::kBadInput, "", "", "", "不是十六进制数"},
      {&pe32, "12 3", RvaConversion::kBadInput, "", "", "", "不是十六进制数"},
      {&pe32, "1G", RvaConversion::kBadInput, "", "", "", "不是十六进制数"},
      {&pe32, "-10", RvaConversion::kBadInput, "", "", "", "不是十六进制数"},
      {&pe32, "0x0x10", RvaConversion::kBadInput, "", "", "", "不是十六进制数"},
      {&none, "xyz", RvaConversion::kBadInput, "", "", "", "不是十六进制数"},
      {&pe32, "0", RvaConversion::kNothing, "", "", ""},
      {&pe32, "9000", RvaConversion::kNothing, "", "", ""},  // beyond the image
      // The loader maps the headers at RVA 0: below SizeOfHeaders (0x400) and
      // the first section an RVA is at its own offset.
      {&pe32, "100", RvaConversion::kConverted, "00000100", "00400100", "(PE头)"},
      {&pe64, "3ff", RvaConversion::kConverted, "000003FF", "1400003FF", "(PE头)"},
      {&pe32, "400", RvaConversion::kNothing, "", "", ""},  // past the headers, before the first section
      {&none, "1000", RvaConversion::kNothing, "", "", ""},  // no image held
  };
  // Each field is checked on its own with the input streamed after it, so a failure names the row
  // it came from.
  for (const auto& c : cases) {
    const RvaConversion r = ConvertRva(*c.parser, c.input);
    EXPECT_EQ(r.outcome, c.outcome) << c.input;
    EXPECT_EQ(r.foa, c.foa) << c.input;
    EXPECT_EQ(r.va, c.va) << c.input;
    EXPECT_EQ(r.section, c.section) << c.input;
    EXPECT_EQ(r.message, c.message) << c.input;
  }
}
