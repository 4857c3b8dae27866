// Every exported function: named, by ordinal alone, forwarders; unused slots
// left out; the address table read within the file whatever its count says.
#include <gtest/gtest.h>

#include <cstddef>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "walk/ExportWalk.h"

namespace {

// The directory's fields are patched at this offset plus their offsetof; its address table starts
// 0x28 bytes further on, just past the 40-byte IMAGE_EXPORT_DIRECTORY, so slot n lies at kDir +
// 0x28 + 4 * n.
constexpr uint64_t kDir = 0x800;  // file offset of the directory in EveryExportSpec

// One exported function flattened for comparison: an absent optional means the walk found no
// address-table entry, no name or no forwarder for that row.
struct Row {
  uint32_t ordinal;
  std::optional<uint32_t> rva;
  std::optional<uint32_t> nameRva;
  std::optional<std::string> name;
  std::optional<std::string> forwarder;
  bool operator==(const Row&) const = default;
};

// Lets gtest print a mismatched Row, with "-" for each absent field.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  os << r.ordinal << ' ' << (r.rva ? std::to_string(*r.rva) : "-") << ' '
     << (r.nameRva ? std::to_string(*r.nameRva) : "-") << ' ' << r.name.value_or("-") << ' '
     << r.forwarder.value_or("-");
  return os;
}

// Builds the image, attaches a parser to it, walks its exports and flattens each function into a
// Row. No export table gives an empty vector.
std::vector<Row> Functions(const PeSpec& spec) {
  const std::vector<uint8_t> bytes = BuildPe(spec);
  CPeParser parser;
  parser.Attach(spec.kind, const_cast<uint8_t*>(bytes.data()), bytes.size());
  const std::optional<ExportTable> table = Exports(parser);
  std::vector<Row> rows;
  if (!table) return rows;
  for (const ExportFunction& f : table->functions) {
    // Every row's ordinal must be Base plus its index in the address table, whether or not the
    // function is named.
    EXPECT_EQ(f.ordinal, table->fields.Base + f.index);
    rows.push_back({f.ordinal, f.functionRva, f.nameRva, f.name, f.forwarder});
  }
  return rows;
}

// The five functions of EveryExportSpec in index order. Ordinal 6 has no row because its slot is
// unused. Ordinals 9 and 10 are forwarders: their RVAs 0x306C and 0x3086 fall inside the export
// directory's range, so the RVA points at forwarder text rather than code.
const std::vector<Row> kEvery = {
    {5, 0x1000, 0x3054, "Alpha", std::nullopt},
    {7, 0x1020, std::nullopt, std::nullopt, std::nullopt},
    {8, 0x1030, 0x305A, "Beta", std::nullopt},
    {9, 0x306C, std::nullopt, std::nullopt, "shcore.CommandLineToArgvW"},
    {10, 0x3086, 0x305F, "Fwd", "NTDLL.RtlAllocateHeap"},
};

}  // namespace

TEST(ExportWalk, EveryFunctionInIndexOrder) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Functions(EveryExportSpec(kind)), kEvery);
  }
}

// Each case patches the built bytes and lists the complete expected rows. The last three show that
// named slots at or past NumberOfFunctions keep a row without an RVA or forwarder, while unnamed
// ones past it drop out.
TEST(ExportWalk, SlotsNamesAndTheDirectoryRange) {
  const auto field = [](size_t offset) { return kDir + offset; };
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::vector<Row> rows;
  } cases[] = {
      {"a named slot of RVA 0 stays a named export",
       [](auto& b) { Put32(b, kDir + 0x28, 0); },
       {{5, 0, 0x3054, "Alpha", std::nullopt}, kEvery[1], kEvery[2], kEvery[3], kEvery[4]}},
      // The directory's range ends at 0x309C: an RVA there is code.
      {"RVA at the directory's end is no forwarder",
       [](auto& b) { Put32(b, kDir + 0x28 + 4 * 4, 0x309C); },
       {kEvery[0], kEvery[1], kEvery[2], {9, 0x309C, std::nullopt, std::nullopt, std::nullopt}, kEvery[4]}},
      {"NumberOfFunctions 3: the names past it keep their rows without an RVA",
       [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions)), 3); },
       {kEvery[0], kEvery[1], {8, std::nullopt, 0x305A, "Beta", std::nullopt},
        {10, std::nullopt, 0x305F, "Fwd", std::nullopt}}},
      {"address table in no section: only the names",
       [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfFunctions)), 0x9000); },
       {{5, std::nullopt, 0x3054, "Alpha", std::nullopt},
        {8, std::nullopt, 0x305A, "Beta", std::nullopt},
        {10, std::nullopt, 0x305F, "Fwd", std::nullopt}}},
      {"no names: the used slots by ordinal alone",
       [&](auto& b) { Put32(b, field(offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames)), 0); },
       {{5, 0x1000, std::nullopt, std::nullopt, std::nullopt},
        kEvery[1],
        {8, 0x1030, std::nullopt, std::nullopt, std::nullopt},
        kEvery[3],
        {10, 0x3086, std::nullopt, std::nullopt, "NTDLL.RtlAllocateHeap"}}},
  };
  // Each case starts from a fresh spec, so no patch carries over into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = EveryExportSpec();
    spec.patch = c.patch;
    EXPECT_EQ(Functions(spec), c.rows);
  }
}

TEST(ExportWalk, HugeFunctionCountStaysWithinTheFile) {
  // .data reaches far past its raw data (zeros the loader supplies): the
  // address table is read no further than the file has 4-byte entries.
  PeSpec spec = EveryExportSpec();
  // The section claims nearly 2 GiB in memory while its raw data stays short, so a count of
  // 0xFFFFFFFF fits the section's range but not the file.
  spec.sections[2].virtualSize = 0x7FFF0000;
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, kDir + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions), 0xFFFFFFFF);
  };
  const std::vector<Row> rows = Functions(spec);
  ASSERT_GE(rows.size(), kEvery.size());
  EXPECT_EQ(std::vector<Row>(rows.begin(), rows.begin() + 5), kEvery);
  // The image has 0xA00 bytes, so the walk can yield at most 0xA00 / 4 four-byte entries, plus
  // one.
  EXPECT_LE(rows.size(), 0xA00u / 4 + 1);
}

TEST(ExportWalk, NoSlotPastIndex0xFFFF) {
  // 70,000 used slots in the file: an importer reaches only the first 65,536
  // (a 16-bit ordinal or name index).
  PeSpec spec = ThreeSectionSpec();
  // 70,000 entries of 4 bytes need 0x445C0 bytes, which fit in 0x48000. SizeOfImage is 0x3000 +
  // 0x48000, covering the enlarged .data at RVA 0x3000.
  spec.sections[2].virtualSize = 0x48000;
  spec.sections[2].sizeOfRawData = 0x48000;
  spec.sizeOfImage = 0x4B000;
  ExportSpec e;
  e.numberOfFunctions = 70000;
  e.names = {{"first", 0}};
  spec.exports = e;
  spec.exportSection = 2;
  const std::vector<Row> rows = Functions(spec);
  // Index 0xFFFF is the last row kept. By the check in Functions, its ordinal 0x10000 means Base
  // is 1 here.
  ASSERT_EQ(rows.size(), 0x10000u);
  EXPECT_EQ(rows.front().name, "first");
  EXPECT_EQ(rows.back().ordinal, 0x10000u);
}
