// The delay-load import walk: the RVA and the old VA form, functions by name
// and ordinal, and descriptors and tables that point into each other.
#include <gtest/gtest.h>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/DelayImportWalk.h"

namespace {
const std::vector<ImportSpec> kDlls = {{"USER32.dll", {{"MessageBoxW", 0x20F, 0}, {"", 0, 17}}, false},
                                       {"ole32.dll", {{"CoInitialize", 3, 0}}, false}};
}

// The old VA form comes from 32-bit linkers: its 32-bit fields hold PE32 VAs.
TEST(DelayImportWalk, BothFormsAndBothKinds) {
  for (int kind : {PE_32, PE_64})
    for (bool rvaBased : {true, false}) {
      if (kind == PE_64 && !rvaBased) continue;
      SCOPED_TRACE(kind * 10 + rvaBased);
      WalkImage img(DelayImportImage(kind, kDlls, rvaBased));
      const DelayImportTable t = WalkDelayImports(img.parser);
      EXPECT_EQ(t.end, DelayImportTable::kComplete);
      ASSERT_EQ(t.descriptors.size(), 2u);
      const DelayImportDescriptor& d = t.descriptors[0];
      EXPECT_EQ(d.rvaBased, rvaBased);
      EXPECT_EQ(d.dllName, "USER32.dll");
      ASSERT_EQ(d.functions.size(), 2u);
      EXPECT_EQ(d.functions[0].name, "MessageBoxW");
      EXPECT_EQ(d.functions[0].hint, 0x20F);
      EXPECT_FALSE(d.functions[0].ordinal);
      EXPECT_EQ(d.functions[0].iatValue, DefaultImageBase(kind) + 0x1000);
      EXPECT_EQ(d.functions[1].ordinal, 17);
      EXPECT_FALSE(d.functions[1].name);
      EXPECT_EQ(d.functions[1].rva, d.functions[0].rva + (kind == PE_64 ? 8u : 4u));
      EXPECT_EQ(t.descriptors[1].dllName, "ole32.dll");
      ASSERT_EQ(t.descriptors[1].functions.size(), 1u);
      EXPECT_EQ(t.descriptors[1].functions[0].name, "CoInitialize");
    }
}

TEST(DelayImportWalk, DescriptorsPointingAtEachOtherStayBounded) {
  // Every descriptor's name table and DLL name point at the descriptor array,
  // and the array has no end before the file does.
  PeSpec spec = DelayImportImage(PE_32, kDlls);
  spec.patch = [](std::vector<uint8_t>& b) {
    for (uint32_t at = 0; at + 32 <= 0x1000; at += 32) {
      IMAGE_DELAYLOAD_DESCRIPTOR d{1, kDirsRva + 4, kDirsRva, kDirsRva + 32, kDirsRva, 1, 1, 1};
      PutBytes(b, kDirsRaw + at, &d, sizeof d);
    }
  };
  WalkImage img(spec);
  const DelayImportTable t = WalkDelayImports(img.parser);
  EXPECT_EQ(t.end, DelayImportTable::kPastFile);
  EXPECT_EQ(t.descriptors.size(), 0x1000u / 32);
  uint64_t functions = 0;
  for (const auto& d : t.descriptors) functions += d.functions.size();
  EXPECT_LE(functions, img.bytes.size() / 4);
}

TEST(DelayImportWalk, UnplacedNamesStayAbsent) {
  PeSpec spec = DelayImportImage(PE_64, kDlls);
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, kDirsRaw + 4, 0x00900000);  // DllNameRVA of the first descriptor
  };
  WalkImage img(spec);
  const DelayImportTable t = WalkDelayImports(img.parser);
  ASSERT_EQ(t.descriptors.size(), 2u);
  EXPECT_FALSE(t.descriptors[0].dllName);
  EXPECT_EQ(t.descriptors[0].functions.size(), 2u);
}
