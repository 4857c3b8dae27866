// The export list: named exports in ordinal order.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

struct Image {
  explicit Image(const PeSpec& spec) : bytes(BuildPe(spec)) { parser.Attach(spec.kind, bytes.data(), bytes.size()); }
  std::vector<uint8_t> bytes;
  CPeParser parser;
};

// The export directory at the start of .data (VirtualAddress 0x3000, raw data
// at 0x800) of the three-section image.
constexpr uint64_t kDir = 0x800;

PeSpec ExportSpecWith(std::vector<ExportSpec::Name> names, uint32_t base = 1, uint32_t functions = 0, int kind = PE_32) {
  PeSpec spec = ThreeSectionSpec(kind);
  ExportSpec e;
  e.base = base;
  e.numberOfFunctions = functions;
  e.names = std::move(names);
  spec.exports = e;
  spec.exportSection = 2;
  return spec;
}

}  // namespace

TEST(ExportText, TheExampleInOrdinalOrder) {
  // Base 1, three functions, names "Alpha" at 0x3050 (index 2) and "Beta" at
  // 0x3056 (index 0), laid out by hand.
  for (int kind : {PE_32, PE_64}) {
    Image img(ImportExportSpec(kind));
    EXPECT_EQ(img.parser.ExportText(), "00000001,00003056,Beta|00000003,00003050,Alpha|");
  }
}

TEST(ExportText, OrdinalCellAndWhichNameIsKept) {
  const struct {
    const char* what;
    std::vector<ExportSpec::Name> names;
    uint32_t base;
    uint32_t functions;
    std::vector<std::pair<std::string, std::string>> rows;  // ordinal, name
  } cases[] = {
      {"sorted names, other ordinal order", {{"a", 2}, {"b", 0}, {"c", 1}}, 1, 0,
       {{"00000001", "b"}, {"00000002", "c"}, {"00000003", "a"}}},
      {"two names for one index: the later one", {{"first", 1}, {"second", 1}}, 1, 0, {{"00000002", "second"}}},
      {"Base 0", {{"x", 0}, {"y", 5}}, 0, 0, {{"00000000", "x"}, {"00000005", "y"}}},
      {"Base 0xFFFFFFFF wraps", {{"x", 1}}, 0xFFFFFFFF, 0, {{"00000000", "x"}}},
      {"index 0 with Base 1", {{"x", 0}}, 1, 0, {{"00000001", "x"}}},
      {"highest index", {{"top", 0xFFFF}}, 1, 1, {{"00010000", "top"}}},
      // An index at or past NumberOfFunctions still shows its row.
      {"index past NumberOfFunctions", {{"in", 0}, {"past", 7}}, 1, 2, {{"00000001", "in"}, {"00000008", "past"}}},
      {"escaped name", {{"a,b|c", 0}}, 1, 0, {{"00000001", "a,b|c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image img(ExportSpecWith(c.names, c.base, c.functions));
    const auto rows = ParseTable(img.parser.ExportText());
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 3u);
      EXPECT_EQ(rows[i][0], c.rows[i].first);
      EXPECT_EQ(rows[i][2], c.rows[i].second);
    }
  }
}

TEST(ExportText, HostileCountsAndUnplacedTables) {
  const auto field = [](size_t offset) { return kDir + offset; };
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    size_t rows;
  } cases[] = {
      {"NumberOfFunctions 0xFFFFFFFF allocates nothing of that size",
       [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions)), 0xFFFFFFFF); }, 2},
      {"NumberOfNames 0", [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames)), 0); }, 0},
      {"name table past the headers and before the first section",
       [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNames)), 0x500); }, 0},
      {"ordinal table in no section",
       [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNameOrdinals)), 0x9000); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = ExportSpecWith({{"one", 0}, {"two", 1}});
    spec.patch = c.patch;
    Image img(spec);
    EXPECT_EQ(ParseTable(img.parser.ExportText()).size(), c.rows);
  }
}

TEST(ExportText, NumberOfNamesFarPastTheMappingEndsWithIt) {
  PeSpec spec = ExportSpecWith({{"one", 0}, {"two", 1}});
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, kDir + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames), 0xFFFFFFFF);
  };
  Image img(spec);
  // The names that lie in the mapping still show (the tables run into the
  // rest of .data, read as indexes 0 with names of zero RVA).
  const auto rows = ParseTable(img.parser.ExportText());
  EXPECT_FALSE(rows.empty());
  EXPECT_LE(rows.size(), 65536u);
}

TEST(ExportText, UnplacedNameShowsAnEmptyCell) {
  PeSpec spec = ExportSpecWith({{"one", 0}});
  spec.patch = [](std::vector<uint8_t>& b) {
    // The name pointer table follows the export directory and one function slot.
    Put32(b, kDir + sizeof(IMAGE_EXPORT_DIRECTORY) + 4, 0x500);
  };
  Image img(spec);
  EXPECT_EQ(img.parser.ExportText(), "00000001,00000500,|");
}

TEST(ExportText, NoExportDirectory) {
  Image img(ThreeSectionSpec());
  EXPECT_EQ(img.parser.ExportText(), "");
}
