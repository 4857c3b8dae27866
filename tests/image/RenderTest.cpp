// The data directory list, the import descriptor list and the thunk lists.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "walk/NameReader.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

struct Image {
  explicit Image(const PeSpec& spec) : bytes(BuildPe(spec)), kind(spec.kind) { Attach(); }
  void Attach() { parser.Attach(kind, bytes.data(), bytes.size()); }
  std::vector<uint8_t> bytes;
  int kind;
  CPeParser parser;
};

// ImportExportSpec lays the import directory out by hand in .rdata
// (VirtualAddress 0x2000, raw data at 0x600): one descriptor for KERNEL32.dll
// whose OriginalFirstThunk array at 0x2050 holds an import by name
// (hint 0x0126, "ExitProcess" at 0x20B0) and the ordinal 16.
uint64_t Raw(uint32_t rva) { return rva - 0x2000 + 0x600; }

}  // namespace

TEST(DataDirectoryText, SixteenRowsWithTheirNames) {
  PeSpec spec = ThreeSectionSpec();
  spec.directories[1] = {0x2000, 0x50};
  Image img(spec);
  const std::string text = img.parser.DataDirectoryText();
  const auto rows = ParseTable(text);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(text.substr(0, 68), "ExportTable  ,00000000  ,00000000|ImportTable  ,00002000  ,00000050|");
  const char* names[] = {"ExportTable", "ImportTable", "Resourse",    "Exception", "Security",    "Relocation",
                         "Debug",       "CopyRight",   "Globalptr",   "TlsTable",  "LoadConfig",  "BoundImport",
                         "IAT",         "EelayImport", "COM",         "Reserved"};
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(rows[i][0], std::string(names[i]) + "  ");

  Image img64(ThreeSectionSpec(PE_64));
  EXPECT_EQ(ParseTable(img64.parser.DataDirectoryText()).size(), 16u);
}

TEST(DataDirectoryText, FileCutInsideTheDirectoryShowsWhatFits) {
  PeSpec spec = ThreeSectionSpec();
  spec.fileSize = 0x80 + 24 + 96 + 8 * 3 + 5;  // three whole entries, a part of the fourth
  Image img(spec);
  EXPECT_EQ(ParseTable(img.parser.DataDirectoryText()).size(), 3u);
  img.kind = PE_DOS;
  img.Attach();
  EXPECT_EQ(img.parser.DataDirectoryText(), "");
}

TEST(ImportText, TheExamplesOfPe32AndPe64) {
  Image img32(ImportExportSpec(PE_32));
  EXPECT_EQ(img32.parser.ImportDescriptorText(), "KERNEL32.dll,00002050,00000000,00000000,000020A0,00002010|");
  EXPECT_EQ(img32.parser.ThunkText(0), "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|");

  Image img64(ImportExportSpec(PE_64));
  EXPECT_EQ(img64.parser.ImportDescriptorText(), "KERNEL32.dll,00002050,00000000,00000000,000020A0,00002010|");
  EXPECT_EQ(img64.parser.ThunkText(0),
            "00002050,000020B0,00000126,ExitProcess|00002058,8000000000000010,-,00000010|");
  EXPECT_EQ(img64.parser.ThunkText(1), "");  // the terminating descriptor has no thunks
  EXPECT_EQ(img64.parser.ThunkText(-1), "");
}

TEST(ImportText, Pe64OrdinalShowsTheWholeLowHalfAndAHighHalfIsNotPlaced) {
  PeSpec spec = ImportExportSpec(PE_64);
  auto base = spec.patch;
  spec.patch = [base](std::vector<uint8_t>& b) {
    base(b);
    Put64(b, Raw(0x2050), 0x80000000ABCD1234ull);  // by ordinal: low half, not masked
    Put64(b, Raw(0x2058), 0x00000001000020B0ull);  // by name, RVA beyond 32 bits: no section
  };
  Image img(spec);
  EXPECT_EQ(img.parser.ThunkText(0), "00002050,80000000ABCD1234,-,ABCD1234|00002058,1000020B0,,|");
}

TEST(ImportText, BuilderLayoutFirstThunkOnlyAndHintZero) {
  PeSpec spec = ThreeSectionSpec();
  spec.importSection = 1;
  spec.imports = {{"USER32.dll", {{"MessageBoxA", 0, 0}, {"", 0, 7}}, false},
                  {"GDI32.dll", {{"TextOutA", 0x22, 0}}, true}};
  Image img(spec);
  const auto rows = ParseTable(img.parser.ImportDescriptorText());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "USER32.dll");
  EXPECT_EQ(rows[1][0], "GDI32.dll");
  EXPECT_EQ(rows[1][1], "00000000");  // OriginalFirstThunk 0

  const auto t0 = ParseTable(img.parser.ThunkText(0));
  ASSERT_EQ(t0.size(), 2u);
  EXPECT_EQ(t0[0][2], "00000000");
  EXPECT_EQ(t0[0][3], "MessageBoxA");
  EXPECT_EQ((std::vector<std::string>{t0[1][2], t0[1][3]}), (std::vector<std::string>{"-", "00000007"}));

  // With OriginalFirstThunk 0 the rows come from FirstThunk, and the RVAs are
  // those of that array.
  const auto t1 = ParseTable(img.parser.ThunkText(1));
  ASSERT_EQ(t1.size(), 1u);
  EXPECT_EQ(t1[0][0], rows[1][5]);
  EXPECT_EQ(t1[0][3], "TextOutA");
}

TEST(ImportText, NameZeroEndsTheTable) {
  PeSpec spec = ImportExportSpec(PE_32);
  auto base = spec.patch;
  // A second descriptor with Name 0 but thunks set ends the table.
  spec.patch = [base](std::vector<uint8_t>& b) {
    base(b);
    const IMAGE_IMPORT_DESCRIPTOR d{0x2050, 0, 0, 0, 0x2010};
    PutBytes(b, Raw(0x2014), &d, sizeof d);
    const IMAGE_IMPORT_DESCRIPTOR d3{0x2050, 0, 0, 0x20A0, 0x2010};
    PutBytes(b, Raw(0x2028), &d3, sizeof d3);
  };
  Image img(spec);
  EXPECT_EQ(ParseTable(img.parser.ImportDescriptorText()).size(), 1u);

  spec.patch = [base](std::vector<uint8_t>& b) {
    base(b);
    Put32(b, Raw(0x2000) + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0);
  };
  Image first(spec);
  EXPECT_EQ(first.parser.ImportDescriptorText(), "");
}

// RVAs in the headers are read there, as the loader maps the headers at RVA 0;
// RVAs that neither a section nor the headers hold are never read from file
// offset 0.
TEST(ImportText, HeaderRvasAreReadThereAndUnplacedOnesShowNothing) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* descriptors;
    const char* thunks;
  } cases[] = {
      {"DLL name in the headers",
       [](auto& b) {
         PutString(b, 0x300, "HDR.dll");
         Put32(b, Raw(0x2000) + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0x300);
       },
       "HDR.dll,00002050,00000000,00000000,00000300,00002010|",
       "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|"},
      {"DLL name past the headers and before the first section",
       [](auto& b) { Put32(b, Raw(0x2000) + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0x500); },
       ",00002050,00000000,00000000,00000500,00002010|",
       "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|"},
      // As the loader does, FirstThunk's array stands in for an
      // OriginalFirstThunk that is not placed (here the IAT holds 0x2010).
      {"thunk array beyond the image",
       [](auto& b) { Put32(b, Raw(0x2000), 0x9000); },
       "KERNEL32.dll,00009000,00000000,00000000,000020A0,00002010|", "00002010,00002010,00002010,|"},
      {"both thunk RVAs 0",
       [](auto& b) {
         Put32(b, Raw(0x2000), 0);
         Put32(b, Raw(0x2000) + offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk), 0);
       },
       "KERNEL32.dll,00000000,00000000,00000000,000020A0,00000000|", ""},
      {"hint and name in the headers",
       [](auto& b) {
         Put16(b, 0x320, 7);
         PutString(b, 0x322, "Hdr");
         Put32(b, Raw(0x2050), 0x320);
       },
       "KERNEL32.dll,00002050,00000000,00000000,000020A0,00002010|",
       "00002050,00000320,00000007,Hdr|00002054,80000010,-,00000010|"},
      {"hint and name nowhere",
       [](auto& b) { Put32(b, Raw(0x2050), 0x600); },
       "KERNEL32.dll,00002050,00000000,00000000,000020A0,00002010|",
       "00002050,00000600,,|00002054,80000010,-,00000010|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = ImportExportSpec(PE_32);
    auto base = spec.patch;
    spec.patch = [base, &c](std::vector<uint8_t>& b) {
      base(b);
      c.patch(b);
    };
    Image img(spec);
    EXPECT_EQ(img.parser.ImportDescriptorText(), c.descriptors);
    EXPECT_EQ(img.parser.ThunkText(0), c.thunks);
  }

  // The import directory itself in the headers (a copy of the one in .rdata),
  // and past them.
  for (const uint32_t at : {0x300u, 0x500u}) {
    PeSpec spec = ImportExportSpec(PE_32);
    auto base = spec.patch;
    spec.patch = [base, at](std::vector<uint8_t>& b) {
      base(b);
      std::vector<uint8_t> d(b.begin() + Raw(0x2000), b.begin() + Raw(0x2000) + 0x28);
      PutBytes(b, at, d.data(), d.size());
    };
    spec.directories[1] = {at, 0x28};
    Image img(spec);
    EXPECT_EQ(img.parser.ImportDescriptorText(),
              at == 0x300u ? "KERNEL32.dll,00002050,00000000,00000000,000020A0,00002010|" : "");
    EXPECT_EQ(img.parser.ThunkText(0).empty(), at != 0x300u);
  }
}

TEST(ImportText, NamesAreEscapedAndRowsStayMatched) {
  PeSpec spec = ThreeSectionSpec();
  spec.importSection = 1;
  spec.imports = {{"a,b|c\\.dll", {{"f|g,h", 1, 0}}, false}, {"second.dll", {{"x", 2, 0}}, false}};
  Image img(spec);
  const auto rows = ParseTable(img.parser.ImportDescriptorText());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 6u);
  EXPECT_EQ(rows[0][0], "a,b|c\\.dll");
  EXPECT_EQ(rows[1][0], "second.dll");
  const auto thunks = ParseTable(img.parser.ThunkText(0));
  ASSERT_EQ(thunks.size(), 1u);
  EXPECT_EQ(thunks[0][3], "f|g,h");
}

// Walks that meet the end of the file stop there: no zero entry, no NUL.
TEST(ImportText, WalksEndAtTheEndOfTheMapping) {
  PeSpec spec = ImportExportSpec(PE_32);
  auto base = spec.patch;
  spec.patch = [base](std::vector<uint8_t>& b) {
    base(b);
    // Descriptors, then a thunk array, filling the last bytes of the file.
    for (uint32_t rva = 0x2000; rva + 20 <= 0x2200; rva += 20) {
      const IMAGE_IMPORT_DESCRIPTOR d{0x21F8, 0, 0, 0x21FC, 0};
      PutBytes(b, Raw(rva), &d, sizeof d);
    }
    Put32(b, Raw(0x21F8), 0x80000001u);
    PutBytes(b, Raw(0x21FC), "abcd", 4);  // a name without a NUL, and the thunk array's next entry
  };
  Image img(spec);
  ASSERT_EQ(img.bytes.size(), 0xA00u);
  img.bytes.resize(Raw(0x2200));  // the file ends with .rdata
  img.Attach();
  const auto rows = ParseTable(img.parser.ImportDescriptorText());
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0][0], "abcd");
  EXPECT_EQ(img.parser.ThunkText(0), "000021F8,80000001,-,00000001|000021FC,64636261,,|");
}

// Arrays that run into one another (no zero entry between them) end where
// the next one begins, so every entry is listed once: a hostile table cannot
// make the lists of all descriptors together grow with the square of the file.
// Arrays may overlap (no rule of the format forbids it): each lists every
// entry up to its own zero entry.
TEST(ImportText, OverlappingArraysListEveryEntry) {
  PeSpec spec = ImportExportSpec(PE_32);
  auto base = spec.patch;
  spec.patch = [base](std::vector<uint8_t>& b) {
    base(b);
    const IMAGE_IMPORT_DESCRIPTOR second{0x2054, 0, 0, 0x20A0, 0x2010};
    PutBytes(b, Raw(0x2014), &second, sizeof second);
    Put32(b, Raw(0x2058), 0x80000011u);  // the first array runs on into the second
  };
  Image img(spec);
  const std::vector<std::string> texts = img.parser.ThunkTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|00002058,80000011,-,00000011|");
  EXPECT_EQ(texts[1], "00002054,80000010,-,00000010|00002058,80000011,-,00000011|");
  EXPECT_EQ(img.parser.ThunkText(1), texts[1]);
}

// Tables built to blow the text up: many descriptors over one array, many
// names over one run without a NUL. All entries of a table share one budget
// (as many as the file could hold) and all names another (the file's bytes,
// then 64 bytes a name), so the text grows with the file, never with its
// square; the first array and the first name stay whole.
TEST(ImportText, HostileSharingGrowsWithTheFileOnly) {
  constexpr uint32_t kEntries = 0x300, kDescriptors = 400, kRun = 0x3000;
  PeSpec spec = ThreeSectionSpec();
  spec.sizeOfImage = 0;
  spec.sections = {{".idata", 0x1000, 0x8000, 0x400, 0x8000, 0xC0000040, {}}};
  spec.directories[1] = {0x1000, kDescriptors * 20};
  spec.patch = [](std::vector<uint8_t>& b) {
    const uint32_t array = 0x1000 + kDescriptors * 20 + 20, run = array + (kEntries + 1) * 4;
    for (uint32_t d = 0; d < kDescriptors; ++d) {
      const IMAGE_IMPORT_DESCRIPTOR desc{array, 0, 0, run, array};
      PutBytes(b, 0x400 + d * sizeof desc, &desc, sizeof desc);
    }
    for (uint32_t k = 0; k < kEntries; ++k) Put32(b, 0x400 + (array - 0x1000) + 4 * k, 0x80000000u | k);
    std::fill(b.begin() + 0x400 + (run - 0x1000), b.begin() + 0x400 + (run - 0x1000) + kRun, 'A');
  };
  Image img(spec);
  const uint64_t fileSize = img.bytes.size();
  const std::string descriptors = img.parser.ImportDescriptorText();
  const std::vector<std::string> thunks = img.parser.ThunkTexts();
  ASSERT_EQ(thunks.size(), kDescriptors);
  EXPECT_EQ(ParseTable(thunks[0]).size(), kEntries);
  uint64_t rows = 0, bytes = descriptors.size();
  for (const std::string& t : thunks) {
    rows += ParseTable(t).size();
    bytes += t.size();
  }
  EXPECT_LE(rows, fileSize / 4);
  EXPECT_LE(bytes, 32 * fileSize);  // each entry holds 4 bytes of the file and shows at most 64 of name
  const auto names = ParseTable(descriptors);
  EXPECT_EQ(names[0][0].size(), kRun);        // whole
  EXPECT_EQ(names.back()[0].size(), NameReader::kCutLength);  // past the budget
}

TEST(ExportText, NamesOverOneRunGrowWithTheFileOnly) {
  PeSpec spec = ThreeSectionSpec();
  spec.sizeOfImage = 0;
  spec.sections = {{".edata", 0x1000, 0x30000, 0x400, 0x30000, 0x40000040, {}}};
  spec.directories[0] = {0x1000, 0x20000};
  constexpr uint32_t kNames = 0x4000, kRun = 0x8000;
  spec.patch = [](std::vector<uint8_t>& b) {
    IMAGE_EXPORT_DIRECTORY ed{};
    ed.Base = 1;
    ed.NumberOfFunctions = kNames;
    ed.NumberOfNames = kNames;
    ed.AddressOfNames = 0x1100;
    ed.AddressOfNameOrdinals = 0x1100 + 4 * kNames;
    PutBytes(b, 0x400, &ed, sizeof ed);
    const uint32_t run = 0x1100 + 6 * kNames;
    for (uint32_t i = 0; i < kNames; ++i) {
      Put32(b, 0x400 + 0x100 + 4 * i, run);
      Put16(b, 0x400 + 0x100 + 4 * kNames + 2 * i, static_cast<uint16_t>(i));
    }
    std::fill(b.begin() + 0x400 + (run - 0x1000), b.begin() + 0x400 + (run - 0x1000) + kRun, 'B');
  };
  Image img(spec);
  const std::string text = img.parser.ExportText();
  EXPECT_EQ(ParseTable(text).size(), kNames);
  EXPECT_LE(text.size(), 32 * img.bytes.size());  // as for the imports
}
