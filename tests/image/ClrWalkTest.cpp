// The CLR header walk: the header, its flags, the metadata root's streams and
// the #~ row counts, and roots that claim more than they hold.
#include <gtest/gtest.h>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/ClrWalk.h"

TEST(ClrWalk, HeaderMetadataAndTables) {
  ClrSpec spec;
  // Bits 0x1, 0x2, 0x8 and 0x20000 are set, and ClrFlagNames lists their names in that bit order.
  spec.flags = 0x0002000B;
  WalkImage img(ClrImage(spec));
  const ClrInfo clr = WalkClr(img.parser);
  EXPECT_EQ(clr.end, ClrInfo::kComplete);
  EXPECT_EQ(clr.header.cb, 72u);
  EXPECT_EQ(clr.header.MajorRuntimeVersion, 2);
  EXPECT_EQ(clr.header.MinorRuntimeVersion, 5);
  EXPECT_EQ(clr.header.EntryPointTokenOrRva, 0x06000001u);
  EXPECT_EQ(clr.header.StrongNameSignatureSize, 0x80u);
  EXPECT_EQ(ClrFlagNames(clr.header.Flags),
            (std::vector<std::string>{"COMIMAGE_FLAGS_ILONLY", "COMIMAGE_FLAGS_32BITREQUIRED",
                                      "COMIMAGE_FLAGS_STRONGNAMESIGNED", "COMIMAGE_FLAGS_32BITPREFERRED"}));

  const ClrMetadata& md = clr.metadata;
  EXPECT_EQ(md.end, ClrMetadata::kComplete);
  EXPECT_EQ(md.fileOffset, kDirsRaw + 0x100u);
  EXPECT_EQ(md.version, "v4.0.30319");
  // The length field counts the version string padded to a multiple of four: ten characters stored
  // in 12 bytes.
  EXPECT_EQ(md.versionLength, 12u);
  EXPECT_EQ(md.streamCount, 5);
  ASSERT_EQ(md.streams.size(), 5u);
  std::vector<std::string> names;
  for (const ClrStream& s : md.streams) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"#~", "#Strings", "#US", "#GUID", "#Blob"}));
  EXPECT_EQ(md.streams[1].size, 16u);
  // #US begins right where the 16 bytes of #Strings end.
  EXPECT_EQ(md.streams[2].offset, md.streams[1].offset + 16);

  ASSERT_TRUE(md.tables);
  EXPECT_EQ(md.tables->majorVersion, 2);
  EXPECT_FALSE(md.tables->cut);
  // rows holds one entry per table the #~ stream declares, each carrying its table index.
  ASSERT_EQ(md.tables->rows.size(), 5u);
  EXPECT_EQ(md.tables->rows[1].index, 0x01);
  EXPECT_EQ(md.tables->rows[1].rows, 12u);
  EXPECT_EQ(md.tables->rows[4].index, 0x20);
  EXPECT_STREQ(ClrTableName(md.tables->rows[3].index), "MethodDef");
  EXPECT_STREQ(ClrTableName(0x20), "Assembly");
  EXPECT_STREQ(ClrTableName(0x2C), "GenericParamConstraint");
  // 0x2C is the last index with a name; 0x2D gets a null pointer.
  EXPECT_EQ(ClrTableName(0x2D), nullptr);
}

TEST(ClrWalk, AHugeStreamCountStopsAtTheEndOfTheMetadata) {
  ClrSpec spec;
  spec.streamCount = 0xFFFF;
  WalkImage img(ClrImage(spec));
  const ClrMetadata& md = WalkClr(img.parser).metadata;
  // The declared count is kept as read, but stream headers are read only while they fit in the
  // metadata.
  EXPECT_EQ(md.end, ClrMetadata::kPastMetadata);
  EXPECT_EQ(md.streamCount, 0xFFFF);
  EXPECT_GE(md.streams.size(), 5u);
  EXPECT_LT(md.streams.size(), 64u);
}

TEST(ClrWalk, BrokenRoots) {
  {  // not "BSJB"
    PeSpec spec = ClrImage({});
    spec.patch = [](std::vector<uint8_t>& b) { b[kDirsRaw + 0x100] = 'X'; };
    WalkImage img(spec);
    EXPECT_EQ(WalkClr(img.parser).metadata.end, ClrMetadata::kBadSignature);
  }
  {  // a version length past the metadata
    PeSpec spec = ClrImage({});
    // Offset 12 of the root is the version length, after the signature, the two version numbers
    // and the reserved word; with this value no stream header is read.
    spec.patch = [](std::vector<uint8_t>& b) { Put32(b, kDirsRaw + 0x100 + 12, 0xFFFFFFF0); };
    WalkImage img(spec);
    const ClrMetadata& md = WalkClr(img.parser).metadata;
    EXPECT_EQ(md.end, ClrMetadata::kPastMetadata);
    EXPECT_TRUE(md.streams.empty());
  }
  {  // a #~ stream that claims 64 tables in a few bytes
    PeSpec spec = ClrImage({});
    // An unpatched build is walked first to learn where #~ lies, since the patch needs its offset.
    WalkImage probe(spec);
    const ClrStream tilde = WalkClr(probe.parser).metadata.streams.at(0);
    // Offset 8 of #~ holds the 64-bit mask of tables present; all ones claims all 64.
    spec.patch = [tilde](std::vector<uint8_t>& b) { Put64(b, kDirsRaw + 0x100 + tilde.offset + 8, ~0ull); };
    WalkImage img(spec);
    const ClrMetadata& md = WalkClr(img.parser).metadata;
    ASSERT_TRUE(md.tables);
    EXPECT_TRUE(md.tables->cut);
    // Row counts are 4 bytes each after the 24-byte #~ header, so only (size - 24) / 4 of them fit
    // before the stream ends.
    EXPECT_EQ(md.tables->rows.size(), (tilde.size - 24) / 4);
  }
}
