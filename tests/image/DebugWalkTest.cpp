// The debug directory walk: entry types by name, CodeView records (RSDS and
// NB10), REPRO's hash, and entries or data that run out of the file.
#include <gtest/gtest.h>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/DebugWalk.h"

namespace {
// The GUID is stored in its in-file byte order; GuidText swaps the first three fields (78 56 34 12
// becomes 12345678, BC 9A becomes 9ABC, F0 DE becomes DEF0) and prints the last eight bytes as
// they are.
constexpr std::array<uint8_t, 16> kGuid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                           0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
}

TEST(DebugWalk, EntriesAndTheirRecords) {
  const std::vector<uint8_t> hash(32, 0xAB);
  // The type numbers map to names as the next check shows: 2 CODEVIEW, 13 POGO, 12 VC_FEATURE, 16
  // REPRO, 20 EX_DLLCHARACTERISTICS.
  WalkImage img(DebugSpec(PE_64, {{2, CodeViewRsds(kGuid, 7, "C:\\build\\app.pdb")},
                                  {13, std::vector<uint8_t>(24, 1)},
                                  {12, std::vector<uint8_t>(20, 2)},
                                  {16, ReproData(hash)},
                                  {20, {0x01, 0, 0, 0}},
                                  {2, CodeViewNb10(0x3C0FFEE0, 3, "old.pdb")},
                                  {16, {}}}));
  const DebugDirectory dbg = WalkDebugDirectory(img.parser);
  EXPECT_EQ(dbg.end, DebugDirectory::kComplete);
  ASSERT_EQ(dbg.entries.size(), 7u);
  std::vector<std::string> names;
  for (const DebugEntry& e : dbg.entries) names.push_back(DebugTypeName(e.fields.Type));
  EXPECT_EQ(names, (std::vector<std::string>{"CODEVIEW", "POGO", "VC_FEATURE", "REPRO", "EX_DLLCHARACTERISTICS",
                                             "CODEVIEW", "REPRO"}));

  const DebugEntry& rsds = dbg.entries[0];
  // The first entry sits at the very start of the directory.
  EXPECT_EQ(rsds.fileOffset, kDirsRaw);
  // For data inside the file, its offset is PointerToRawData taken as it stands.
  EXPECT_EQ(rsds.dataOffset, rsds.fields.PointerToRawData);
  ASSERT_TRUE(rsds.codeView);
  EXPECT_EQ(rsds.codeView->cvSignature, CV_SIGNATURE_RSDS);
  EXPECT_EQ(GuidText(rsds.codeView->guid), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  EXPECT_EQ(rsds.codeView->age, 7u);
  EXPECT_EQ(rsds.codeView->pdbPath, "C:\\build\\app.pdb");

  ASSERT_TRUE(dbg.entries[3].reproHash);
  EXPECT_EQ(*dbg.entries[3].reproHash, hash);
  EXPECT_FALSE(dbg.entries[6].reproHash);  // a REPRO entry without data has no hash

  const DebugEntry& nb10 = dbg.entries[5];
  ASSERT_TRUE(nb10.codeView);
  EXPECT_EQ(nb10.codeView->cvSignature, CV_SIGNATURE_NB10);
  // An NB10 record carries a 32-bit signature where RSDS carries a GUID.
  EXPECT_EQ(nb10.codeView->signature, 0x3C0FFEE0u);
  EXPECT_EQ(nb10.codeView->age, 3u);
  EXPECT_EQ(nb10.codeView->pdbPath, "old.pdb");
}

TEST(DebugWalk, TypeNames) {
  EXPECT_STREQ(DebugTypeName(0), "UNKNOWN");
  EXPECT_STREQ(DebugTypeName(17), "EMBEDDED_PORTABLE_PDB");
  EXPECT_STREQ(DebugTypeName(19), "PDBCHECKSUM");
  // Types past the known range give nullptr, so callers must check before printing.
  EXPECT_EQ(DebugTypeName(21), nullptr);
}

TEST(DebugWalk, EntriesAndDataCutAtTheEndOfTheFile) {
  {  // the directory claims more entries than the file holds
    PeSpec spec = DebugSpec(PE_32, {{13, {1, 2, 3, 4}}});
    // The builder leaves 0x1000 bytes from the directory to the end of the file, so only 0x1000 /
    // 28 = 146 whole 28-byte entries fit.
    spec.directories[6] = {kDirsRva, 0x7FFFFFF0};
    WalkImage img(spec);
    const DebugDirectory dbg = WalkDebugDirectory(img.parser);
    EXPECT_EQ(dbg.end, DebugDirectory::kPastFile);
    EXPECT_EQ(dbg.entries.size(), 0x1000u / 28);
  }
  {  // a CodeView record whose path runs to the last byte of the file
    PeSpec spec = DebugSpec(PE_32, {{2, CodeViewRsds(kGuid, 1, "x.pdb")}});
    spec.patch = [](std::vector<uint8_t>& b) {
      // The record starts 30 bytes before the end of the file: a 24-byte RSDS head (signature,
      // GUID, age), then six path bytes with no terminator.
      const uint32_t at = kDirsRaw + 0x1000 - 30;
      // SizeOfData claims 100 bytes but only 30 exist, so dataInFile reports 30.
      Put32(b, kDirsRaw + 16, 100);  // SizeOfData
      Put32(b, kDirsRaw + 24, at);   // PointerToRawData
      const std::vector<uint8_t> cv = CodeViewRsds(kGuid, 1, "");
      PutBytes(b, at, cv.data(), 24);
      for (uint32_t k = 24; k < 30; ++k) b[at + k] = 'p';
    };
    WalkImage img(spec);
    const DebugDirectory dbg = WalkDebugDirectory(img.parser);
    ASSERT_EQ(dbg.entries.size(), 1u);
    EXPECT_EQ(dbg.entries[0].dataInFile, 30u);
    ASSERT_TRUE(dbg.entries[0].codeView);
    // The path is read up to the end of the file even without a NUL.
    EXPECT_EQ(dbg.entries[0].codeView->pdbPath, "pppppp");
  }
  {  // a pointer past the file and no RVA: no data
    PeSpec spec = DebugSpec(PE_32, {{2, CodeViewRsds(kGuid, 1, "x.pdb")}});
    spec.patch = [](std::vector<uint8_t>& b) {
      // With AddressOfRawData zero there is no RVA to fall back on, so a pointer past the file
      // leaves the entry without data.
      Put32(b, kDirsRaw + 20, 0);           // AddressOfRawData
      Put32(b, kDirsRaw + 24, 0x7FFFFFFF);  // PointerToRawData
    };
    WalkImage img(spec);
    const DebugDirectory dbg = WalkDebugDirectory(img.parser);
    ASSERT_EQ(dbg.entries.size(), 1u);
    EXPECT_FALSE(dbg.entries[0].dataOffset);
    EXPECT_FALSE(dbg.entries[0].codeView);
  }
}
