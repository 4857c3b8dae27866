// The bound import walk: descriptors in the headers with their forwarder
// references, and a reference count that runs past what is mapped.
#include <gtest/gtest.h>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/BoundImportWalk.h"

TEST(BoundImportWalk, DescriptorsAndForwarders) {
  WalkImage img(BoundImportImage(PE_32, {{"KERNEL32.dll", 0x4A5BC60F, {{"NTDLL.DLL", 0x4A5BDADB}, {"api.dll", 7}}},
                                         {"USER32.dll", 0x4A5BDB3B, {}}}));
  const BoundImportTable t = WalkBoundImports(img.parser);
  EXPECT_EQ(t.end, BoundImportTable::kComplete);
  EXPECT_EQ(t.fileOffset, kBoundImportAt);
  ASSERT_EQ(t.descriptors.size(), 2u);
  const BoundImportDescriptor& k = t.descriptors[0];
  EXPECT_EQ(k.fileOffset, kBoundImportAt);
  EXPECT_EQ(k.timeDateStamp, 0x4A5BC60Fu);
  EXPECT_EQ(k.moduleName, "KERNEL32.dll");
  EXPECT_EQ(k.numberOfModuleForwarderRefs, 2);
  ASSERT_EQ(k.forwarders.size(), 2u);
  EXPECT_EQ(k.forwarders[0].moduleName, "NTDLL.DLL");
  EXPECT_EQ(k.forwarders[0].timeDateStamp, 0x4A5BDADBu);
  EXPECT_EQ(k.forwarders[1].moduleName, "api.dll");
  EXPECT_EQ(t.descriptors[1].fileOffset, kBoundImportAt + 24u);
  EXPECT_EQ(t.descriptors[1].moduleName, "USER32.dll");
  EXPECT_TRUE(t.descriptors[1].forwarders.empty());
}

TEST(BoundImportWalk, AReferenceCountPastTheHeadersIsCut) {
  PeSpec spec = BoundImportImage(PE_64, {{"A.dll", 1, {}}});
  const auto inner = spec.patch;
  spec.patch = [inner](std::vector<uint8_t>& b) {
    inner(b);
    Put16(b, kBoundImportAt + 6, 0xFFFF);
  };
  WalkImage img(spec);
  const BoundImportTable t = WalkBoundImports(img.parser);
  EXPECT_EQ(t.end, BoundImportTable::kPastFile);
  ASSERT_EQ(t.descriptors.size(), 1u);
  // The headers end at 0x400 and no section maps the RVAs after them.
  EXPECT_EQ(t.descriptors[0].forwarders.size(), (0x400u - kBoundImportAt - 8) / 8);
}
