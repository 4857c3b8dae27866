// The table of part kinds: which data directory entries lead to a part; for
// images with every kind of part, each part's rows as wide as its columns
// and its parent listed before it; the text dump's sections from the
// tables alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "parts/DirectoryParts.h"

namespace {

int ColumnCount(const PartColumns& c) { return 1 + static_cast<int>(std::count(c.titles, c.titles + std::strlen(c.titles), '|')); }

// Images that have every kind of part between them, tables split into
// blocks among them.
std::vector<WalkImage> EveryKindOfPart() {
  std::vector<WalkImage> images;
  const uint64_t base = DefaultImageBase(PE_64);
  images.emplace_back(TlsSpec(PE_64, {base + 0x1010, base + 0x3004}));
  const std::array<uint8_t, 16> guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  images.emplace_back(DebugSpec(PE_32, {{2, CodeViewRsds(guid, 7, "app.pdb")}, {16, ReproData({0xAB})}}));
  LoadConfigSpec lc;
  lc.seHandlers = {0x1010, 0x1020};
  images.emplace_back(LoadConfigImage(PE_32, lc));
  images.emplace_back(DelayImportImage(PE_64, {{"a.dll", {{"Fn", 3}, {"", 0, 7}}}}));
  images.emplace_back(BoundImportImage(PE_32, {{"KERNEL32.dll", 1, {{"NTDLL.DLL", 2}}}}));
  images.emplace_back(ExceptionSpec(0x8664, 70000));
  images.emplace_back(ExceptionSpec(0xAA64, 10));
  images.emplace_back(ClrImage({}));
  std::vector<CoffSymbolSpec> symbols(70000, CoffSymbolSpec{"s", 1});
  symbols[5] = {"a_long_symbol_name", 2, 1, 0x20, 2, 1};
  images.emplace_back(CoffSymbolImage(symbols));
  std::vector<uint8_t> signedImage = BuildPe(ThreeSectionSpec(PE_32));
  SignPe(signedImage);
  images.emplace_back(std::move(signedImage), PE_32);
  // A Rich header, and bytes after the sections (an overlay).
  PeSpec rich = ThreeSectionSpec(PE_32);
  rich.e_lfanew = 0x100;
  rich.patch = [](std::vector<uint8_t>& b) { PutRichHeader(b, 0x80, {{0x0105, 30795, 27}, {0x0001, 0, 105}}); };
  std::vector<uint8_t> withOverlay = BuildPe(rich);
  withOverlay.resize(withOverlay.size() + 0x100, 0x5A);
  images.emplace_back(std::move(withOverlay), PE_32);
  return images;
}

}  // namespace

TEST(PartKinds, TheDataDirectoryEntriesThatLeadToAPart) {
  std::vector<int> entries;
  for (int i = 0; i < 16; ++i)
    if (HasPartKind(static_cast<DirectoryIndex>(i))) entries.push_back(i);
  EXPECT_EQ(entries, (std::vector<int>{3, 4, 6, 9, 10, 11, 13, 14}));
}

TEST(PartKinds, EveryPartsRowsFitItsColumnsAndItsDirectoryLeadsToIt) {
  std::vector<const PartKind*> seen;
  for (WalkImage& img : EveryKindOfPart()) {
    const DirectoryParts d = ReadDirectoryParts(img.parser, 0);
    for (size_t i = 0; i < d.parts.size(); ++i) {
      const DirectoryPart& part = d.parts[i];
      SCOPED_TRACE(part.label);
      ASSERT_NE(part.kind, nullptr);
      ASSERT_NE(part.columns, nullptr);
      seen.push_back(part.kind);
      EXPECT_LT(part.parent, static_cast<int>(i));
      const int columns = ColumnCount(*part.columns);
      EXPECT_LT(part.columns->hex >> columns, 1u) << part.columns->titles;
      const PartRows rows = RowsOf(img.parser, d, part);
      EXPECT_FALSE(rows.empty());
      for (const std::vector<std::string>& row : rows) ASSERT_EQ(static_cast<int>(row.size()), columns);
      if (part.kind->directory) {
        EXPECT_EQ(d.PartOfDirectory(*part.kind->directory), static_cast<int>(i));
      }
    }
  }
  // Every kind of the table was listed.
  for (const PartKind* k : PartKinds()) EXPECT_NE(std::find(seen.begin(), seen.end(), k), seen.end());
}

TEST(PartKinds, TheDumpsSectionsComeFromTheTablesAlone) {
  const uint64_t base = DefaultImageBase(PE_64);
  WalkImage img(TlsSpec(PE_64, {base + 0x1010}));
  const DirectoryParts tables = ReadDirectoryTables(img.parser);
  EXPECT_TRUE(tables.parts.empty());
  EXPECT_TRUE(tables.findings.empty());
  std::vector<std::vector<std::string>> lines;
  DumpDirectoryTables(img.parser, tables, [&](const std::vector<std::string>& cells) { lines.push_back(cells); });
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"[TLS]"}));
  EXPECT_EQ(lines[1][0], "StartAddressOfRawData");
  EXPECT_EQ(lines[4], (std::vector<std::string>{"AddressOfCallBacks", "140004040"}));
  EXPECT_EQ(lines[7], (std::vector<std::string>{"Callbacks", "complete"}));
  EXPECT_EQ(lines[8], (std::vector<std::string>{"", "140001010", "00001010", ".text"}));
}

// The signature part says how many nested signatures were not read, and why.
TEST(PartKinds, NestedSignaturesNotReadAreSaidUnderTheirParent) {
  std::vector<uint8_t> bytes = BuildPe(ThreeSectionSpec(PE_32));
  SignSpec spec;
  spec.nestedSiblings = 18;  // two more than are read
  spec.nestedLevels = 1;
  SignPe(bytes, spec);
  WalkImage img(std::move(bytes), PE_32);
  const DirectoryParts d = ReadDirectoryParts(img.parser, 0);
  std::vector<std::string> said;
  for (const DirectoryPart& part : d.parts)
    for (const std::vector<std::string>& row : RowsOf(img.parser, d, part))
      if (row.size() == 2 && row[0] == "Nested signatures not read") said.push_back(row[1]);
  EXPECT_EQ(said, (std::vector<std::string>{"2 (" + std::string(NestedEndText(SignatureFacts::kTooMany)) + ")"}));
}
