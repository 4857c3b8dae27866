#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "PeBuilder.h"
#include "format/PeParser.h"

namespace {

// An image built from a description and a parser attached to it.
struct Image {
  explicit Image(const PeSpec& spec, int kind = -99) : bytes(BuildPe(spec)) {
    parser.Attach(kind == -99 ? spec.kind : kind, bytes.data(), bytes.size());
  }
  std::vector<uint8_t> bytes;
  CPeParser parser;
};

}  // namespace

TEST(Parser, TranslatesRvasOfTheThreeSectionImage) {
  for (int kind : {PE_32, PE_64}) {
    Image img(ThreeSectionSpec(kind));
    CPeParser& p = img.parser;
    const struct {
      uint32_t rva, foa;
      const char* section;
    } cases[] = {
        {0x1000, 0x400, ".text"},  {0x1FFF, 0x13FF, ".text"}, {0x2000, 0x600, ".rdata"},
        {0x3000, 0x800, ".data"},  {0x4000, 0x1800, ".data"},  // SizeOfImage itself is in the last section
    };
    for (const auto& c : cases) {
      EXPECT_EQ(p.RvaToFoa(c.rva), c.foa) << std::hex << c.rva;
      EXPECT_EQ(p.GetSectionName(), c.section) << std::hex << c.rva;
      EXPECT_EQ(p.RvaToFoa64(c.rva), c.foa);
    }
    // Outside every section and the headers: 0, and the name of the last success stays.
    EXPECT_EQ(p.RvaToFoa(0x4001), 0u);
    EXPECT_EQ(p.RvaToFoa(0x400), 0u);  // past SizeOfHeaders, below the first section
    EXPECT_EQ(p.GetSectionName(), ".data");
    // The walks' translation leaves the parser as it is.
    EXPECT_EQ(p.RvaToOffset(0x1000), 0x400u);
    EXPECT_EQ(p.GetSectionName(), ".data");
    EXPECT_FALSE(p.RvaToOffset(0x4001).has_value());
    EXPECT_EQ(p.RvaToFoa64(0x100001000ull), 0u);
    // The loader maps the headers at RVA 0: such an RVA is at its own offset.
    EXPECT_EQ(p.RvaToFoa(0x100), 0x100u);
    EXPECT_EQ(p.RvaToOffset(0), 0u);
    EXPECT_TRUE(p.LastPlacedInHeaders());
    EXPECT_EQ(p.GetSectionName(), "");
  }
}

TEST(Parser, TranslationEdgeCases) {
  {
    PeSpec spec = ThreeSectionSpec();
    spec.sections.clear();
    Image img(spec);
    EXPECT_EQ(img.parser.RvaToFoa(0x1000), 0u);
    EXPECT_EQ(img.parser.GetSectionCount(), 0);
  }
  {
    PeSpec spec = ThreeSectionSpec();
    spec.sections[1].pointerToRawData = 0;
    Image img(spec);
    EXPECT_EQ(img.parser.RvaToFoa(0x2000), 0u);  // taken as not found by callers
    EXPECT_EQ(img.parser.GetSectionName(), ".rdata");
  }
  {
    // The 64-bit form does not wrap at 32 bits.
    PeSpec spec = ThreeSectionSpec(PE_64);
    spec.sections[2].pointerToRawData = 0xFFFFF000;
    spec.fileSize = 0xA00;
    Image img(spec);
    EXPECT_EQ(img.parser.RvaToFoa64(0x4000), 0x100000000ull);
    EXPECT_EQ(img.parser.RvaToFoa(0x4000), 0u);
  }
  {
    // Past 32 bits the 32-bit form says "not placed", never a wrapped offset.
    PeSpec spec = ThreeSectionSpec(PE_64);
    spec.sections[2].pointerToRawData = 0xFFFFF000;
    spec.sizeOfImage = 0x5000;
    spec.fileSize = 0xA00;
    Image img(spec);
    EXPECT_EQ(img.parser.RvaToFoa64(0x4E00), 0x100000E00ull);
    EXPECT_EQ(img.parser.RvaToFoa(0x4E00), 0u);
  }
}

// The index must give what the plain rule gives: the first section in table
// order whose VirtualAddress <= rva < VirtualAddress of the next one (the last
// one: rva <= SizeOfImage).
TEST(Parser, TranslationAgreesWithTheLinearRuleOnOddTables) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    PeSpec spec;
    spec.kind = round % 2 ? PE_64 : PE_32;
    spec.fileAlignment = 0x10;  // raw data is read where PointerToRawData says
    spec.sizeOfImage = 0x100u * (1 + static_cast<uint32_t>(rng() % 16));
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i)
      spec.sections.push_back({"s" + std::to_string(i), 0x100u * static_cast<uint32_t>(rng() % 16), 0x10, 0x400u + 0x10u * static_cast<uint32_t>(i), 0x10, 0, {}});
    spec.fileSize = 0x800;
    Image img(spec);
    for (uint32_t rva = 0; rva <= 0x1100; rva += 0x40) {
      int expected = -1;
      uint32_t firstSection = 0xFFFFFFFF;
      for (const SectionSpec& sec : spec.sections) firstSection = std::min(firstSection, sec.virtualAddress);
      for (int i = 0; i < n && expected < 0; ++i) {
        const uint32_t va = spec.sections[static_cast<size_t>(i)].virtualAddress;
        const bool below = i + 1 < n ? rva < spec.sections[static_cast<size_t>(i + 1)].virtualAddress : rva <= spec.sizeOfImage;
        if (va <= rva && below) expected = i;
      }
      // Not in a section: in the headers (below SizeOfHeaders and the first section) or nowhere.
      const uint32_t want = expected < 0 ? (rva < std::min(spec.sizeOfHeaders, firstSection) ? rva : 0)
                                         : rva - spec.sections[static_cast<size_t>(expected)].virtualAddress + 0x400u +
                                               0x10u * static_cast<uint32_t>(expected);
      ASSERT_EQ(img.parser.RvaToFoa(rva), want) << "round " << round << " rva " << std::hex << rva;
      if (expected >= 0) {
        ASSERT_EQ(img.parser.GetSectionName(), "s" + std::to_string(expected));
      }
    }
  }
}

TEST(Parser, HeadersByKind) {
  Image pe32(ThreeSectionSpec(PE_32));
  const auto* opt32 = static_cast<const IMAGE_OPTIONAL_HEADER32*>(pe32.parser.GetOptionalHeader());
  ASSERT_NE(opt32, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(opt32) - pe32.bytes.data(), 0x80 + 24);
  EXPECT_EQ(opt32->Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  EXPECT_EQ(pe32.parser.GetImageBase(), 0x400000u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pe32.parser.GetSectionTable()) - pe32.bytes.data(), 0x80 + 248);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pe32.parser.GetDataDirectory()) - pe32.bytes.data(), 0x80 + 24 + 96);
  EXPECT_EQ(pe32.parser.FileAlignmentField(), 0x200u);
  EXPECT_EQ(pe32.parser.SectionAlignmentField(), 0x1000u);

  Image pe64(ThreeSectionSpec(PE_64));
  const auto* opt64 = static_cast<const IMAGE_OPTIONAL_HEADER64*>(pe64.parser.GetOptionalHeader());
  ASSERT_NE(opt64, nullptr);
  EXPECT_EQ(opt64->Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(pe64.parser.GetImageBase(), 0x140000000ull);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pe64.parser.GetSectionTable()) - pe64.bytes.data(), 0x80 + 264);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pe64.parser.GetDataDirectory()) - pe64.bytes.data(), 0x80 + 24 + 112);

  Image dos(ThreeSectionSpec(PE_32), PE_DOS);
  EXPECT_NE(dos.parser.GetDosHeader(), nullptr);
  EXPECT_EQ(dos.parser.GetOptionalHeader(), nullptr);
  EXPECT_EQ(dos.parser.GetDataDirectory(), nullptr);
  EXPECT_EQ(dos.parser.GetFileHeader(), nullptr);
  EXPECT_EQ(dos.parser.RvaToFoa(0x1000), 0u);
}

// With FileAlignment 0x200 or more the loader reads a section's raw data from
// PointerToRawData rounded down to a multiple of 0x200; below that, as it stands.
TEST(Parser, RawDataBeginsWhereTheLoaderReadsIt) {
  const struct {
    uint32_t fileAlignment, pointerToRawData;
    uint32_t rva, foa;
  } cases[] = {
      {0x200, 0x601, 0x2010, 0x610},   // a packer's odd pointer
      {0x200, 0x7FF, 0x2000, 0x600},
      {0x200, 0x1, 0x2010, 0x10},      // from the start of the file
      {0x1000, 0x1000, 0x2004, 0x1004},
      {0x80, 0x680, 0x2004, 0x684},    // small alignments are not rounded
      {0x10, 0x601, 0x2000, 0x601},
  };
  for (int kind : {PE_32, PE_64}) {
    for (const auto& c : cases) {
      PeSpec spec = ThreeSectionSpec(kind);
      spec.fileAlignment = c.fileAlignment;
      spec.sections[1].pointerToRawData = c.pointerToRawData;
      spec.fileSize = 0x2000;
      Image img(spec);
      EXPECT_EQ(img.parser.RvaToFoa(c.rva), c.foa) << std::hex << c.fileAlignment << " " << c.pointerToRawData;
      // The section list still shows the field as stored.
      EXPECT_EQ(img.parser.GetSectionHeader(1)->PointerToRawData, c.pointerToRawData);
    }
  }
}

// The section table follows the optional header as SizeOfOptionalHeader gives
// it (EFI images and packers use other sizes than 224 and 240), while the data
// directory holds min(NumberOfRvaAndSizes, 16) entries at their fixed place,
// as the loader reads them, even where the section table overlaps them.
TEST(Parser, SectionTableAndDirectoryFollowTheDeclaredSizes) {
  const uint32_t counts[] = {0, 2, 6, 16, 0xFFFFFFFF};
  const uint16_t sizes[] = {0x60, 0x90, 0xE0, 0xF0, 0x148};
  for (int kind : {PE_32, PE_64}) {
    for (uint16_t size : sizes) {
      for (uint32_t count : counts) {
        PeSpec spec = ThreeSectionSpec(kind);
        spec.sizeOfOptionalHeader = size;
        spec.numberOfRvaAndSizes = count;
        for (uint32_t i = 0; i < 16; ++i) spec.directories[i] = {0x1000 + i, 0x10 + i};
        Image img(spec);
        const std::string what =
            "kind " + std::to_string(kind) + " size " + std::to_string(size) + " count " + std::to_string(count);
        const uint64_t table = 0x80u + 24 + size;
        ASSERT_EQ(img.parser.SectionTableOffset(), table) << what;
        ASSERT_EQ(img.parser.GetSectionCount(), 3) << what;
        EXPECT_EQ(CPeParser::SectionNameText(*img.parser.GetSectionHeader(2)), ".data") << what;
        EXPECT_EQ(img.parser.RvaToFoa(0x2000), 0x600u) << what;

        // NumberOfRvaAndSizes as the file holds it (the section table may lie over it).
        const uint64_t dd = 0x80u + 24 + (kind == PE_32 ? 96 : 112);
        uint32_t declared = 0;
        std::memcpy(&declared, img.bytes.data() + dd - 4, 4);
        const int expected = static_cast<int>(std::min<uint32_t>(declared, 16u));
        if (dd - 4 < table) {
          EXPECT_EQ(declared, count) << what;
        }
        ASSERT_EQ(img.parser.DataDirectoryCount(), expected) << what;
        for (int i = 0; i < 16; ++i) {
          const auto entry = img.parser.DirectoryEntry(i);
          ASSERT_EQ(entry.has_value(), i < expected) << what << " entry " << i;
          const uint64_t at = dd + 8 * uint64_t(i);
          const bool overlapped = at + 8 > table && at < table + 3 * sizeof(IMAGE_SECTION_HEADER);
          if (entry && !overlapped) {
            EXPECT_EQ(entry->Size, 0x10u + uint32_t(i)) << what;
          }
        }
      }
    }
  }
}

// A tiny file: SizeOfOptionalHeader leaves no room for the directory and the
// section table lies over it, yet the loader finds the imports at entry 1.
TEST(Parser, DirectoryUnderTheSectionTableIsRead) {
  PeSpec spec = ImportExportSpec();
  spec.sizeOfOptionalHeader = 0x68;  // the table starts at entry 1 of the directory
  spec.patch = [tables = spec.patch](std::vector<uint8_t>& b) {
    tables(b);
    // Entry 1 is the first 8 bytes of the first section header: its name.
    Put32(b, 0x80 + 24 + 0x68, 0x2000);
    Put32(b, 0x80 + 24 + 0x68 + 4, 0x28);
  };
  Image img(spec);
  EXPECT_EQ(img.parser.DataDirectoryCount(), 16);
  EXPECT_EQ(img.parser.GetImportDirectory(), 0x600u);
  EXPECT_NE(img.parser.ImportDescriptorText().find("KERNEL32.dll"), std::string::npos);
  // The file ends inside the directory: the entries it holds, no more.
  PeSpec cut = ThreeSectionSpec();
  cut.sections.clear();
  cut.sizeOfHeaders = 0;
  cut.fileSize = 0x80 + 24 + 96 + 8 * 5 + 4;
  Image small(cut);
  EXPECT_EQ(small.parser.DataDirectoryCount(), 5);
}

// An entry the optional header does not hold is absent: no imports even when
// the bytes after the held entries look like an import directory.
TEST(Parser, DirectoriesBeyondTheHeldEntriesAreAbsent) {
  PeSpec spec = ImportExportSpec();
  spec.numberOfRvaAndSizes = 1;
  Image img(spec);
  EXPECT_EQ(img.parser.DataDirectoryCount(), 1);
  EXPECT_EQ(img.parser.GetImportDirectory(), 0u);
  EXPECT_EQ(img.parser.ImportDescriptorText(), "");
  EXPECT_NE(img.parser.ExportText(), "");
}

TEST(Parser, DirectoriesAndNames) {
  PeSpec spec = ThreeSectionSpec();
  spec.sections[0].name = "ABCDEFGH";  // eight characters, no terminating zero
  spec.sections[1].data = {};
  spec.directories[0] = {0x2000, 0x28};
  spec.directories[1] = {0, 0x28};
  spec.patch = [](std::vector<uint8_t>& b) {
    // .rdata is named "ab\0xy..." by hand.
    const uint64_t name = 0x80 + 248 + 40;
    const char raw[8] = {'a', 'b', 0, 'x', 'y', 'z', 'w', 'v'};
    PutBytes(b, name, raw, 8);
  };
  Image img(spec);
  EXPECT_EQ(CPeParser::SectionNameText(*img.parser.GetSectionHeader(0)), "ABCDEFGH");
  EXPECT_EQ(CPeParser::SectionNameText(*img.parser.GetSectionHeader(1)), "ab");
  EXPECT_EQ(img.parser.GetImportDirectory(), 0u);
  EXPECT_EQ(img.parser.GetExportDirectory(), 0x600u);

  IMAGE_IMPORT_DESCRIPTOR unplaced{0, 0, 0, 0x9000, 0};
  EXPECT_EQ(img.parser.GetDllName(unplaced), "");  // never read from offset 0
}

// Headers that do not fit give null; nothing is read past the mapping.
TEST(Parser, HostileHeadersStayInsideTheMapping) {
  {
    // NumberOfSections 65535 in a 1 KiB file: only the headers that fit count.
    PeSpec spec = ThreeSectionSpec();
    spec.numberOfSections = 65535;
    spec.fileSize = 1024;
    Image img(spec);
    EXPECT_EQ(img.parser.GetSectionCount(), static_cast<int>((1024 - (0x80 + 248)) / 40));
    EXPECT_EQ(img.parser.RvaToFoa(0x1000), 0x400u);
  }
  {
    // Cut inside the optional header.
    PeSpec spec = ThreeSectionSpec();
    spec.fileSize = 0x80 + 24 + 100;
    Image img(spec);
    EXPECT_NE(img.parser.GetFileHeader(), nullptr);
    EXPECT_EQ(img.parser.GetOptionalHeader(), nullptr);
    EXPECT_EQ(img.parser.GetDataDirectory(), nullptr);
    EXPECT_EQ(img.parser.GetSectionCount(), 0);
    EXPECT_EQ(img.parser.GetImportDirectory(), 0u);
    EXPECT_EQ(img.parser.GetImageBase(), 0x400000u);  // the field itself is inside
  }
  {
    // Cut inside the file header.
    PeSpec spec = ThreeSectionSpec();
    spec.fileSize = 0x80 + 10;
    spec.patch = [](std::vector<uint8_t>& b) { b.resize(0x80 + 10); };
    Image img(spec, PE_32);
    EXPECT_NE(img.parser.GetNtHeaders(), nullptr);
    EXPECT_EQ(img.parser.GetFileHeader(), nullptr);
    EXPECT_EQ(img.parser.GetSectionCount(), 0);
    EXPECT_EQ(img.parser.GetImageBase(), 0u);
  }
  {
    // A DOS header cut short.
    std::vector<uint8_t> b = {'M', 'Z'};
    CPeParser p;
    p.Attach(PE_DOS, b.data(), b.size());
    EXPECT_EQ(p.GetDosHeader(), nullptr);
  }
}
