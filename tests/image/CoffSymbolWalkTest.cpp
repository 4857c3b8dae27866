// The COFF symbol walk: short and long names, auxiliary records, string tables
// that run past the file, and long section names "/N".
#include <gtest/gtest.h>

#include <cstring>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/CoffSymbolWalk.h"

namespace {
// Each spec gives name, value, section number, type, storage class and auxiliary record count, as
// the checks below read them back: ".file" and ".text" each bring one auxiliary record, so the
// five symbols fill seven records.
const std::vector<CoffSymbolSpec> kSymbols = {
    {".file", 0, -2, 0, 103, 1},
    {"main", 0x10, 1, 0x20, 2, 0},
    {"a_rather_long_symbol_name", 0x40, 1, 0x20, 2, 0},
    {".text", 0, 1, 0, 3, 1},
    {"__imp_ExitProcess", 0x2010, 2, 0, 2, 0},
};

// Collects only what the callback receives, which is the symbols themselves: auxiliary records are
// skipped, so seven records yield five entries here.
std::vector<CoffSymbol> All(CPeParser& parser, const CoffSymbolTable& table) {
  std::vector<CoffSymbol> out;
  ForEachCoffSymbol(parser, table, [&](const CoffSymbol& s) { out.push_back(s); });
  return out;
}
}  // namespace

TEST(CoffSymbolWalk, SymbolsWithShortAndLongNames) {
  WalkImage img(CoffSymbolImage(kSymbols));
  const CoffSymbolTable t = WalkCoffSymbols(img.parser);
  EXPECT_EQ(t.end, CoffSymbolTable::kComplete);
  EXPECT_EQ(t.stringsEnd, CoffSymbolTable::kStringsComplete);
  // The header's count includes auxiliary records: 5 symbols + 2 auxiliary records = 7.
  EXPECT_EQ(t.numberOfSymbols, 7u);
  EXPECT_EQ(t.count, 7u);
  const std::vector<CoffSymbol> all = All(img.parser, t);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].name, ".file");
  EXPECT_EQ(all[0].sectionNumber, -2);
  EXPECT_STREQ(StorageClassName(all[0].storageClass), "FILE");
  // Record indices run .file 0, its auxiliary record 1, main 2, the long name 3, .text 4, its
  // auxiliary record 5, __imp_ExitProcess 6.
  EXPECT_EQ(all[1].index, 2u);  // after .file's auxiliary record
  EXPECT_EQ(all[1].name, "main");
  EXPECT_EQ(all[1].value, 0x10u);
  EXPECT_EQ(all[1].type, 0x20);
  EXPECT_EQ(all[2].name, "a_rather_long_symbol_name");
  // The first string-table entry lies at offset 4, just past the table's 4-byte size field.
  EXPECT_EQ(all[2].stringOffset, 4u);
  EXPECT_EQ(all[3].numberOfAuxSymbols, 1);
  EXPECT_EQ(all[4].index, 6u);
  EXPECT_EQ(all[4].name, "__imp_ExitProcess");
  // CoffSymbolAt takes a record index, not a position in `all`: record 3 is all[2].
  const auto again = CoffSymbolAt(img.parser, t, 3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name, "a_rather_long_symbol_name");
}

TEST(CoffSymbolWalk, StringTablePastTheFile) {
  // The 0x7FFFFFFF argument makes the string table run past the file, so the walk clamps its end
  // to the file size.
  WalkImage img(CoffSymbolImage(kSymbols, {}, nullptr, 0x7FFFFFFF));
  const CoffSymbolTable t = WalkCoffSymbols(img.parser);
  EXPECT_EQ(t.stringsEnd, CoffSymbolTable::kStringsPastFile);
  EXPECT_EQ(t.stringTableEnd, img.bytes.size());
  const std::vector<CoffSymbol> all = All(img.parser, t);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[4].name, "__imp_ExitProcess");  // the names that are in the file stay whole
  // A name whose offset lies past the file is cut to nothing, and says so.
  std::vector<uint8_t> bytes = img.bytes;
  // Each record is 18 bytes, and bytes 4..7 of a long name hold its string-table offset, so this
  // repoints record 3's name far past the file.
  Put32(bytes, t.fileOffset + 3 * 18 + 4, 0x7FFFFF00);
  WalkImage cut(bytes, PE_32);
  const auto s = CoffSymbolAt(cut.parser, WalkCoffSymbols(cut.parser), 3);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->nameCut);
  EXPECT_EQ(s->name, "");
}

TEST(CoffSymbolWalk, ASymbolCountPastTheFile) {
  PeSpec spec = CoffSymbolImage(kSymbols);
  // The header claims 0xFFFFFFFF records, far more than the file can hold.
  spec.numberOfSymbols = 0xFFFFFFFF;
  WalkImage img(spec);
  const CoffSymbolTable t = WalkCoffSymbols(img.parser);
  EXPECT_EQ(t.end, CoffSymbolTable::kPastFile);
  // Only whole 18-byte records between the table's start and the end of the file are counted.
  EXPECT_EQ(t.count, (img.bytes.size() - t.fileOffset) / 18);
  // The string table follows the claimed records, so it starts past the file and no strings are
  // read.
  EXPECT_EQ(t.stringsEnd, CoffSymbolTable::kNoStrings);
  uint64_t seen = 0;
  ForEachCoffSymbol(img.parser, t, [&](const CoffSymbol&) { ++seen; });
  EXPECT_GT(seen, 0u);
}

TEST(CoffSymbolWalk, LongSectionNames) {
  std::vector<uint32_t> offsets;
  PeSpec spec = CoffSymbolImage(kSymbols, {".debug_info", ".debug_abbrev"}, &offsets);
  ASSERT_EQ(offsets.size(), 2u);
  // "/N" names a section by a decimal offset into the COFF string table.
  spec.sections[1].name = "/" + std::to_string(offsets[0]);
  spec.sections[2].name = "/" + std::to_string(offsets[1]);
  WalkImage img(spec);
  EXPECT_EQ(LongSectionName(img.parser, *img.parser.GetSectionHeader(1)), ".debug_info");
  EXPECT_EQ(LongSectionName(img.parser, *img.parser.GetSectionHeader(2)), ".debug_abbrev");
  EXPECT_FALSE(LongSectionName(img.parser, *img.parser.GetSectionHeader(0)));  // ".text"

  struct Case {
    const char* stored;
    std::optional<uint32_t> offset;
  };
  // "//" introduces six base64 digits: "AAAAAE" is 4, and "AAABAA" has B (1) in the 64^2 place,
  // giving 4096; a bare "/", trailing junk, a non-base64 digit and a plain name give no offset.
  for (const Case& c : {Case{"/4", 4u}, Case{"/1234567", 1234567u}, Case{"//AAAAAE", 4u}, Case{"//AAABAA", 4096u},
                        Case{"/", std::nullopt}, Case{"/4x", std::nullopt}, Case{"//AA*AAA", std::nullopt},
                        Case{".text", std::nullopt}}) {
    SCOPED_TRACE(c.stored);
    // The header is zeroed, so short names are padded with zeros, while "/1234567" fills all eight
    // bytes with no terminator.
    IMAGE_SECTION_HEADER h{};
    std::memcpy(h.Name, c.stored, std::strlen(c.stored));
    EXPECT_EQ(SectionNameStringOffset(h), c.offset);
  }
}
