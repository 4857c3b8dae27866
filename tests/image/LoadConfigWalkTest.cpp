// The load configuration walk: fields for the declared Size only, both forms,
// the SafeSEH and guard tables, and sizes past the directory or the file.
#include <gtest/gtest.h>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/LoadConfigWalk.h"

using F = LoadConfigField;

TEST(LoadConfigWalk, Pe32FieldsAndTables) {
  LoadConfigSpec spec;
  spec.securityCookie = 0x00403000;
  spec.seHandlers = {0x1010, 0x1040};
  spec.guardFlags = 0x10000500;  // stride 5: one flag byte per function
  spec.guardFunctions = {0x1000, 0x1100, 0x1200};
  WalkImage img(LoadConfigImage(PE_32, spec));
  const LoadConfig lc = WalkLoadConfig(img.parser);
  EXPECT_EQ(lc.end, LoadConfig::kComplete);
  EXPECT_FALSE(lc.pe64);
  EXPECT_FALSE(lc.sizeExceedsDirectory);
  EXPECT_EQ(lc[F::Size], 0xC0u);
  EXPECT_EQ(lc[F::SecurityCookie], 0x00403000u);
  EXPECT_EQ(lc[F::SEHandlerCount], 2u);
  EXPECT_EQ(lc[F::GuardFlags], 0x10000500u);
  EXPECT_EQ(lc[F::GuardMemcpyFunctionPointer], 0u);  // the last field, present and zero
  EXPECT_EQ(lc.seHandlers.end, GuardTable::kComplete);
  EXPECT_EQ(lc.seHandlers.rvas, (std::vector<uint32_t>{0x1010, 0x1040}));
  EXPECT_EQ(lc.guardCFFunctions.stride, 5u);
  EXPECT_EQ(lc.guardCFFunctions.rvas, (std::vector<uint32_t>{0x1000, 0x1100, 0x1200}));
  EXPECT_EQ(lc.guardCFFunctions.flags, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(lc.guardLongJumpTargets.end, GuardTable::kNone);
  EXPECT_EQ(GuardFlagNames(0x10000500),
            (std::vector<std::string>{"IMAGE_GUARD_CF_INSTRUMENTED", "IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT"}));
}

TEST(LoadConfigWalk, Pe64FieldsHaveTheirOwnPlaces) {
  LoadConfigSpec spec;
  spec.securityCookie = 0x140003000ull;
  spec.guardFlags = 0x00004500;
  spec.guardFunctions = {0x1000, 0x1080};
  spec.seHandlers = {0x1010};  // ignored: PE64 has no SafeSEH table
  WalkImage img(LoadConfigImage(PE_64, spec));
  const LoadConfig lc = WalkLoadConfig(img.parser);
  EXPECT_TRUE(lc.pe64);
  EXPECT_EQ(lc[F::Size], 0x140u);
  EXPECT_EQ(lc[F::SecurityCookie], 0x140003000ull);
  EXPECT_EQ(lc[F::GuardFlags], 0x00004500u);
  EXPECT_EQ(lc.seHandlers.end, GuardTable::kNone);
  EXPECT_EQ(lc.guardCFFunctions.rvas, (std::vector<uint32_t>{0x1000, 0x1080}));
  EXPECT_TRUE(lc.guardCFFunctions.flags.empty());
  EXPECT_EQ(LoadConfigFieldOf(F::GuardFlags).offset64, 0x90);
  EXPECT_STREQ(LoadConfigFieldOf(F::CodeIntegrityCatalog).name, "CodeIntegrity.Catalog");
}

TEST(LoadConfigWalk, FieldsBeyondTheDeclaredSizeAreAbsent) {
  struct Case {
    int kind;
    uint32_t size;
    F lastPresent, firstAbsent;
  };
  for (const Case& c : {Case{PE_32, 0x40, F::SecurityCookie, F::SEHandlerTable},
                        Case{PE_32, 0x5C, F::GuardFlags, F::CodeIntegrityFlags},
                        Case{PE_64, 0x94, F::GuardFlags, F::CodeIntegrityFlags},
                        Case{PE_64, 0x70, F::SEHandlerCount, F::GuardCFCheckFunctionPointer}}) {
    SCOPED_TRACE(c.size);
    LoadConfigSpec spec;
    spec.size = c.size;
    spec.securityCookie = 0x1234;
    WalkImage img(LoadConfigImage(c.kind, spec));
    const LoadConfig lc = WalkLoadConfig(img.parser);
    EXPECT_EQ(lc[F::Size], c.size);
    EXPECT_TRUE(lc[c.lastPresent]);
    EXPECT_FALSE(lc[c.firstAbsent]);
    EXPECT_FALSE(lc[F::GuardMemcpyFunctionPointer]);
  }
}

TEST(LoadConfigWalk, HostileSizesAndCounts) {
  {  // a declared Size past its directory: read as the loader reads it, and said so
    LoadConfigSpec spec;
    spec.directorySize = 0x40;
    WalkImage img(LoadConfigImage(PE_32, spec));
    const LoadConfig lc = WalkLoadConfig(img.parser);
    EXPECT_TRUE(lc.sizeExceedsDirectory);
    EXPECT_TRUE(lc[F::GuardFlags]);
  }
  {  // the structure runs out of the file
    PeSpec spec = LoadConfigImage(PE_64, {});
    spec.directories[10] = {kDirsRva + 0x1000 - 0x20, 0x140};
    spec.patch = [](std::vector<uint8_t>& b) { Put32(b, kDirsRaw + 0x1000 - 0x20, 0x140); };
    WalkImage img(spec);
    const LoadConfig lc = WalkLoadConfig(img.parser);
    EXPECT_EQ(lc.end, LoadConfig::kPastFile);
    EXPECT_TRUE(lc[F::MinorVersion]);
    EXPECT_TRUE(lc[F::DeCommitFreeBlockThreshold]);    // 0x18..0x20: the last bytes of the file
    EXPECT_FALSE(lc[F::DeCommitTotalFreeThreshold]);  // 0x20..0x28: past it
  }
  {  // a guard function count of 2^64 - 1: cut at the end of the file
    LoadConfigSpec spec;
    spec.guardFunctions = {0x1000};
    spec.guardFunctionCount = ~0ull;
    WalkImage img(LoadConfigImage(PE_64, spec));
    const LoadConfig lc = WalkLoadConfig(img.parser);
    EXPECT_EQ(lc.guardCFFunctions.end, GuardTable::kPastFile);
    EXPECT_EQ(lc.guardCFFunctions.rvas.size(), (0x1000u - 0x400) / 4);
  }
}
