/*
 * Tests that HeaderFieldsOf turns a parsed image's header into labelled upper-case hex values,
 * padded to eight digits, and that the kind the parser was attached with decides which fields
 * appear. FieldsOf attaches a CPeParser to built bytes and collects the fields into a map keyed by
 * HeaderFieldName, so a test can look up one field or count them all. The first test keeps the
 * label and value pairs in a vector instead, so their order is checked too. Images cut short
 * report only the fields that fit.
 */
#include <gtest/gtest.h>

#include <map>

#include "text/HeaderFields.h"
#include "PeBuilder.h"
#include "format/PeParser.h"

namespace {

using N = HeaderFieldName;

std::map<HeaderFieldName, std::string> FieldsOf(const std::vector<uint8_t>& bytes, int kind) {
  CPeParser p;
  // Attach takes a non-const pointer even though these bytes are only read here.
  p.Attach(kind, const_cast<uint8_t*>(bytes.data()), bytes.size());
  std::map<HeaderFieldName, std::string> out;
  // The map orders entries by the enum's value, not by page order, so the begin and rbegin checks
  // below depend on how HeaderFieldName is declared.
  for (const HeaderField& f : HeaderFieldsOf(p)) out[f.name] = f.value;
  return out;
}

}  // namespace

// Sixteen-bit DOS fields are widened to eight digits: e_ss 0xFFFF comes out as 0000FFFF, with no
// sign extension.
TEST(HeaderFields, Pe32InThePageOrder) {
  PeSpec spec = ThreeSectionSpec();
  spec.e_cs = 0x1234;
  spec.e_ip = 0x10;
  spec.e_ss = 0xFFFF;
  CPeParser p;
  auto bytes = BuildPe(spec);
  p.Attach(PE_32, bytes.data(), bytes.size());
  std::vector<std::pair<std::string, std::string>> got;
  for (const HeaderField& f : HeaderFieldsOf(p)) got.emplace_back(f.label, f.value);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"头尺寸", "00000040"},     {"Stub", "00000040"},         {"CS", "00001234"},
      {"IP", "00000010"},         {"SS", "0000FFFF"},           {"SP", "000000B8"},
      {"节表数", "00000003"},     {"时间戳", "5024CD05"},       {"可选头大小", "000000E0"},
      {"文件属性", "0000010F"},   {"SizeOfCode", "00000200"},   {"Entry", "00001000"},
      {"SectionAlign", "00001000"}, {"SizeOfImage", "00004000"}, {"ImageBase", "00400000"},
      {"FileAlign", "00000200"},  {"BaseOfCode", "00001000"},   {"SizeOfHead", "00000400"},
      {"CheckSum", "00000000"},   {"BaseOfData", "00002000"},
  };
  EXPECT_EQ(got, want);
}

TEST(HeaderFields, ValuesByKind) {
  PeSpec low;
  low.kind = PE_DOS;
  // The stub size is e_lfanew minus 64 in 32 bits, so 0x20 - 0x40 = -0x20 shows as FFFFFFE0.
  low.e_lfanew = 0x20;  // below 64: the stub size wraps
  EXPECT_EQ(FieldsOf(BuildPe(low), PE_DOS)[N::kStubSize], "FFFFFFE0");

  auto pe64 = FieldsOf(BuildPe(ThreeSectionSpec(PE_64)), PE_64);
  // A 64-bit value over eight digits is printed in full, while 0x400000 below is still padded to
  // eight digits.
  EXPECT_EQ(pe64[N::kImageBase], "140000000");
  EXPECT_EQ(pe64.count(N::kBaseOfData), 0u);  // PE64 has no BaseOfData
  // 19 is the 20 PE32 fields minus BaseOfData.
  EXPECT_EQ(pe64.size(), 19u);

  PeSpec lowBase = ThreeSectionSpec(PE_64);
  lowBase.imageBase = 0x400000;
  EXPECT_EQ(FieldsOf(BuildPe(lowBase), PE_64)[N::kImageBase], "00400000");

  auto dos = FieldsOf(BuildPe(ThreeSectionSpec()), PE_DOS);
  // Attached as DOS, only the six fields from the header size to SP remain.
  EXPECT_EQ(dos.size(), 6u);
  EXPECT_EQ(dos.begin()->first, N::kHeaderSize);
  EXPECT_EQ(dos.rbegin()->first, N::kSp);

  // Every failed kind gives no fields, even though the bytes are a valid image.
  for (int kind : {PE_LOAD_FAILED, PE_NO_SUCH_PATH, PE_NOT_EXECUTABLE})
    EXPECT_TRUE(FieldsOf(BuildPe(ThreeSectionSpec()), kind).empty()) << kind;
}

TEST(HeaderFields, ACutHeaderShowsTheFieldsThatFit) {
  PeSpec spec = ThreeSectionSpec();
  // The NT headers start at 0x80. The signature and file header take 24 bytes, and 40 more bytes
  // of the optional header reach the end of FileAlignment. SizeOfImage, at optional-header offset
  // 56, falls past the end, while BaseOfData, at offset 24, still fits.
  spec.fileSize = 0x80 + 24 + 40;  // up to and including FileAlignment
  auto fields = FieldsOf(BuildPe(spec), PE_32);
  EXPECT_EQ(fields[N::kFileAlignment], "00000200");   // FileAlignment, bytes 36..39
  EXPECT_EQ(fields.count(N::kSizeOfImage), 0u);     // SizeOfImage lies past the end
  EXPECT_EQ(fields.count(N::kBaseOfData), 1u);

  std::vector<uint8_t> mz = {'M', 'Z'};
  auto tiny = FieldsOf(mz, PE_DOS);
  EXPECT_EQ(tiny, (std::map<HeaderFieldName, std::string>{{N::kHeaderSize, "00000040"}}));
}
