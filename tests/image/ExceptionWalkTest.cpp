// The exception table walk: x64 and ARM64 entries decoded on demand, x64
// unwind information, a million entries, and tables cut by the file.
#include <gtest/gtest.h>

#include <algorithm>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/ExceptionWalk.h"

TEST(ExceptionWalk, X64EntriesAndUnwindInfo) {
  // 0x8664 is the x64 machine value; the builder lays out ten 12-byte entries starting at file
  // offset 0x600.
  WalkImage img(ExceptionSpec(0x8664, 10));
  const ExceptionTable t = WalkExceptions(img.parser);
  EXPECT_EQ(t.end, ExceptionTable::kComplete);
  EXPECT_EQ(t.form, ExceptionTable::kX64);
  EXPECT_EQ(t.count, 10u);
  EXPECT_EQ(t.fileOffset, 0x600u);
  const auto e = ExceptionEntryAt(img.parser, t, 3);
  ASSERT_TRUE(e);
  // Entry 3 sits at 0x600 + 3 * 12.
  EXPECT_EQ(e->fileOffset, 0x600u + 36);
  // Begin addresses step by 2 from 0x1000, so entry 3 begins at 0x1006 and ends 2 bytes later.
  EXPECT_EQ(e->beginAddress, 0x1006u);
  EXPECT_EQ(e->endAddress, 0x1008u);
  EXPECT_EQ(e->unwindInfoAddress, 0x1100u);
  // Index 10 equals the count, so it is one past the last entry.
  EXPECT_FALSE(ExceptionEntryAt(img.parser, t, 10));

  const auto u = DecodeUnwindInfo(img.parser, e->unwindInfoAddress);
  ASSERT_TRUE(u);
  // The unwind RVA 0x1100 maps to file offset 0x500.
  EXPECT_EQ(u->fileOffset, 0x500u);
  EXPECT_EQ(u->version, 1);
  EXPECT_EQ(u->flags, 1);
  EXPECT_EQ(u->sizeOfProlog, 4);
  EXPECT_EQ(u->countOfCodes, 2);
  EXPECT_EQ(u->frameRegister, 5);
  EXPECT_EQ(u->frameOffset, 2);
  EXPECT_EQ(u->codes, (std::vector<uint16_t>{0x0204, 0x5001}));
  // Flag 1 (EHANDLER) is what makes a handler RVA follow the unwind codes.
  EXPECT_EQ(u->handlerRva, 0x1080u);
  EXPECT_FALSE(u->chained);
  const std::vector<const char*> names = UnwindFlagNames(u->flags);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0], "EHANDLER");
  // An RVA that no section maps gives no unwind information.
  EXPECT_FALSE(DecodeUnwindInfo(img.parser, 0x00900000));
}

TEST(ExceptionWalk, Arm64EntriesWithPackedUnwindData) {
  WalkImage img(ExceptionSpec(0xAA64, 4));
  const ExceptionTable t = WalkExceptions(img.parser);
  EXPECT_EQ(t.form, ExceptionTable::kArm);
  // ARM64 entries take 8 bytes, against 12 for x64.
  EXPECT_EQ(t.entrySize, 8u);
  ASSERT_EQ(t.count, 4u);
  const auto e0 = ExceptionEntryAt(img.parser, t, 0);
  const auto e1 = ExceptionEntryAt(img.parser, t, 1);
  ASSERT_TRUE(e0 && e1);
  // Entry 0 points at separate unwind data at 0x1100, while entry 1 packs its unwind data into the
  // entry itself.
  EXPECT_FALSE(e0->packed);
  EXPECT_EQ(e0->unwindInfoAddress, 0x1100u);
  EXPECT_TRUE(e1->packed);
  EXPECT_EQ(e1->beginAddress, 0x1004u);
}

TEST(ExceptionWalk, AMillionEntriesAreCountedNotDecoded) {
  // The walk only counts entries; each one is decoded when ExceptionEntryAt asks for it.
  WalkImage img(ExceptionSpec(0x8664, 1000000));
  const ExceptionTable t = WalkExceptions(img.parser);
  EXPECT_EQ(t.end, ExceptionTable::kComplete);
  EXPECT_EQ(t.count, 1000000u);
  const auto last = ExceptionEntryAt(img.parser, t, 999999);
  ASSERT_TRUE(last);
  // The last index gives 0x1000 + 999999 * 2.
  EXPECT_EQ(last->beginAddress, 0x1000u + 999999 * 2);
}

TEST(ExceptionWalk, TablesCutOrUnknown) {
  {  // the directory runs past the image: the entries up to SizeOfImage (0x3000),
     // zeros past the raw data, as many as the file could hold
    PeSpec spec = ExceptionSpec(0x8664, 10);
    // The directory starts at RVA 0x2000 and claims far more than the image holds.
    spec.directories[3] = {0x2000, 0x7FFFFFF0};
    WalkImage img(spec);
    const ExceptionTable t = WalkExceptions(img.parser);
    EXPECT_EQ(t.end, ExceptionTable::kPastFile);
    // Up to SizeOfImage there is room for (0x3000 - 0x2000) / 12 = 341 entries, fewer if the file
    // is smaller.
    EXPECT_EQ(t.count, std::min<uint64_t>((0x3000 - 0x2000) / 12, img.bytes.size() / 12));
    // The last counted entry lies past the raw data and reads as zeros.
    const auto zero = ExceptionEntryAt(img.parser, t, t.count - 1);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->beginAddress, 0u);
  }
  {  // a size that ends inside an entry
    PeSpec spec = ExceptionSpec(0x8664, 10);
    // 116 bytes hold nine whole 12-byte entries and 8 bytes of a tenth.
    spec.directories[3] = {0x2000, 12 * 10 - 4};
    WalkImage img(spec);
    const ExceptionTable t = WalkExceptions(img.parser);
    EXPECT_EQ(t.end, ExceptionTable::kPartialEntry);
    EXPECT_EQ(t.count, 9u);
  }
  {  // a machine without a .pdata form
    PeSpec spec = ExceptionSpec(0x8664, 10);
    // 0x014C (i386) has no .pdata form, so nothing is counted.
    spec.machine = 0x014C;
    WalkImage img(spec);
    const ExceptionTable t = WalkExceptions(img.parser);
    EXPECT_EQ(t.end, ExceptionTable::kUnknownMachine);
    EXPECT_EQ(t.count, 0u);
  }
}
