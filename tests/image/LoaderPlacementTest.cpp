// Tables placed where the loader places them: a section whose raw data starts
// at file offset 0 (offset 0 is a real place), and a section's bytes past its
// raw data, which are zeros in memory whatever follows in the file.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "text/TableText.h"
#include "walk/ExportWalk.h"
#include "walk/ImportWalk.h"
#include "walk/RelocWalk.h"

namespace {

struct Image {
  explicit Image(const PeSpec& spec) : bytes(BuildPe(spec)) { parser.Attach(spec.kind, bytes.data(), bytes.size()); }
  std::vector<uint8_t> bytes;
  CPeParser parser;
};

// A patch added after the description's own.
void AddPatch(PeSpec& spec, std::function<void(std::vector<uint8_t>&)> more) {
  spec.patch = [first = spec.patch, more](std::vector<uint8_t>& b) {
    if (first) first(b);
    more(b);
  };
}

}  // namespace

// PointerToRawData 1, rounded down to a sector by the loader: the section's
// first byte is file offset 0, and the import directory starts there (the
// descriptor's fields are the DOS header's bytes).
TEST(LoaderPlacement, ADirectoryAtFileOffsetZero) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    PeSpec spec;
    spec.kind = kind;
    spec.sections = {{".idata", 0x5000, 0x1000, 1, 0x1000, 0xC0000040, {}}};
    spec.entryPoint = 0x5000;
    spec.directories[1] = {0x5000, 0x28};
    spec.patch = [kind](std::vector<uint8_t>& b) {
      // Descriptor 0 = DOS header bytes 0..19: OriginalFirstThunk is "MZ" and
      // e_cblp (0x00005A4D), Name is e_maxalloc and e_ss, FirstThunk e_sp and e_csum.
      Put16(b, 2, 0);
      Put32(b, 12, 0x5B00);
      Put32(b, 16, 0x5A4D);
      Put32(b, 32, 0);  // descriptor 1's Name (e_res): the table ends
      if (kind == PE_64) {
        Put64(b, 0xA4D, 0x5C00);
        Put64(b, 0xA55, 0);
      } else {
        Put32(b, 0xA4D, 0x5C00);
        Put32(b, 0xA51, 0);
      }
      PutString(b, 0xB00, "KERNEL32.dll");
      Put16(b, 0xC00, 0x0126);
      PutString(b, 0xC02, "ExitProcess");
    };
    Image img(spec);
    CPeParser& p = img.parser;
    EXPECT_EQ(p.RvaToOffset(0x5000), 0u);
    EXPECT_EQ(p.RvaToFoa(0x5000), 0u);  // the visible answer stays 0
    EXPECT_EQ(p.ImportDirectoryOffset(), 0u);
    const std::vector<ImportDescriptor> d = ImportDescriptors(p);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].offset, 0u);
    EXPECT_EQ(d[0].dllName, "KERNEL32.dll");
    ASSERT_EQ(d[0].thunks.size(), 1u);
    EXPECT_EQ(d[0].thunks[0].hint, 0x0126);
    EXPECT_EQ(d[0].thunks[0].name, "ExitProcess");
    EXPECT_EQ(p.GetDllName(d[0].fields), "KERNEL32.dll");
  }
}

// .rdata's raw data is 0x200 bytes; RVAs 0x2200 to 0x2FFF are its virtual
// tail, zeros in memory, while the file holds .data's raw data there.
TEST(LoaderPlacement, VirtualTailsReadAsZeros) {
  const uint64_t tail = 0x800;  // file offset of RVA 0x2200: .data's first byte
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* descriptors;
    const char* thunks;
    uint32_t directory = 0x2000;
  } cases[] = {
      {"DLL name in the tail",
       [&](auto& b) {
         Put32(b, 0x600 + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0x2200);
         PutString(b, tail, "EVIL.dll");
       },
       ",00002050,00000000,00000000,00002200,00002010|",
       "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|"},
      {"thunk array in the tail",
       [&](auto& b) {
         Put32(b, 0x600, 0x2210);
         Put32(b, tail + 0x10, 0x20B0);
       },
       "KERNEL32.dll,00002210,00000000,00000000,000020A0,00002010|", ""},
      {"hint and name in the tail",
       [&](auto& b) {
         Put32(b, 0x650, 0x2220);
         Put16(b, tail + 0x20, 7);
         PutString(b, tail + 0x22, "Evil");
       },
       "KERNEL32.dll,00002050,00000000,00000000,000020A0,00002010|",
       "00002050,00002220,00000000,|00002054,80000010,-,00000010|"},
      {"a name running from the raw data into the tail",
       [&](auto& b) {
         Put32(b, 0x600 + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0x21FC);
         PutBytes(b, 0x7FC, "KERN", 4);
         PutString(b, tail, "EL32.dll");
       },
       "KERN,00002050,00000000,00000000,000021FC,00002010|",
       "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|"},
      {"a descriptor running into the tail",
       [&](auto& b) {
         // The directory at 0x21F0: the descriptor's FirstThunk lies in the
         // tail, and so does the next descriptor, which the file holds.
         const IMAGE_IMPORT_DESCRIPTOR d{0x2050, 0, 0, 0x20A0, 0x2010};
         PutBytes(b, 0x7F0, &d, sizeof d);
         PutBytes(b, tail + 4, &d, sizeof d);
       },
       "KERNEL32.dll,00002050,00000000,00000000,000020A0,00000000|",
       "00002050,000020B0,00000126,ExitProcess|00002054,80000010,-,00000010|", 0x21F0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = ImportExportSpec(PE_32);
    AddPatch(spec, c.patch);
    spec.directories[1] = {c.directory, 0x28};
    Image img(spec);
    EXPECT_EQ(img.parser.ImportDescriptorText(), c.descriptors);
    EXPECT_EQ(img.parser.ThunkText(0), c.thunks);
  }

  // An export name in the tail is empty.
  PeSpec spec = ImportExportSpec(PE_32);
  AddPatch(spec, [&](auto& b) {
    Put32(b, 0x800 + 0x40, 0x2300);  // .data 0x3040: the first name pointer
    PutString(b, tail + 0x100, "Evil");
  });
  Image img(spec);
  const auto exports = Exports(img.parser);
  ASSERT_TRUE(exports.has_value());
  ASSERT_EQ(exports->names.size(), 2u);
  EXPECT_EQ(exports->names[1].nameRva, 0x2300u);
  EXPECT_EQ(exports->names[1].name, "");
}

// A relocation whose field lies in .text's tail patches zeros: its stored
// value is 0, not the bytes of .rdata that follow in the file.
TEST(LoaderPlacement, RelocatedFieldInATailIsZero) {
  PeSpec spec = ResourceRelocSpec(PE_32);
  spec.resourceSection = -1;
  spec.relocations = {RelocBlockSpec(0x1000, {0x3100, 0x3300})};  // HIGHLOW at 0x1100 and 0x1300
  AddPatch(spec, [](auto& b) {
    Put32(b, 0x500, 0x00401234);  // .text raw: RVA 0x1100
    Put32(b, 0x700, 0xDEADBEEF);  // the file at RVA 0x1300 holds .rdata's bytes
  });
  Image img(spec);
  const RelocTable table = WalkRelocations(img.parser);
  ASSERT_EQ(table.blocks.size(), 1u);
  std::vector<RelocEntry> entries;
  ForEachRelocEntry(img.parser, table.blocks[0], [&](const RelocEntry& e) { entries.push_back(e); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].hasValue);
  EXPECT_EQ(entries[0].value, 0x00401234u);
  EXPECT_TRUE(entries[1].hasValue);
  EXPECT_EQ(entries[1].value, 0u);
}
