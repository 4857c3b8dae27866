// The TLS directory walk: both forms, the callback array to its zero entry,
// and arrays that never end or are not placed.
#include <gtest/gtest.h>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/TlsWalk.h"

TEST(TlsWalk, DirectoryAndCallbacksOfBothForms) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    const uint64_t base = DefaultImageBase(kind);
    // Each callback is given as a VA; the walk subtracts the image base to get its RVA (base +
    // 0x3004 gives 0x3004) and names the section that RVA falls in.
    WalkImage img(TlsSpec(kind, {base + 0x1010, base + 0x1020, base + 0x3004}));
    const TlsDirectory tls = WalkTls(img.parser);
    EXPECT_EQ(tls.end, TlsDirectory::kComplete);
    EXPECT_EQ(tls.fileOffset, kDirsRaw);
    EXPECT_EQ(tls.StartAddressOfRawData, base + 0x3000);
    EXPECT_EQ(tls.EndAddressOfRawData, base + 0x3010);
    EXPECT_EQ(tls.AddressOfIndex, base + kDirsRva + 0x30);
    EXPECT_EQ(tls.AddressOfCallBacks, base + kDirsRva + 0x40);
    EXPECT_EQ(tls.SizeOfZeroFill, 0x20u);
    EXPECT_EQ(tls.Characteristics, 0x00300000u);
    ASSERT_EQ(tls.callbacks.size(), 3u);
    EXPECT_EQ(tls.callbacks[0].va, base + 0x1010);
    EXPECT_EQ(tls.callbacks[0].rva, 0x1010u);
    EXPECT_EQ(tls.callbacks[0].section, ".text");
    EXPECT_EQ(tls.callbacks[2].rva, 0x3004u);
    EXPECT_EQ(tls.callbacks[2].section, ".data");
  }
}

TEST(TlsWalk, CallbackBelowTheImageBaseHasNoRva) {
  // A VA of 0x1000 lies below the PE32 image base, so no RVA can be taken from it and the callback
  // gets no section.
  WalkImage img(TlsSpec(PE_32, {0x1000}));
  const TlsDirectory tls = WalkTls(img.parser);
  ASSERT_EQ(tls.callbacks.size(), 1u);
  EXPECT_FALSE(tls.callbacks[0].rva);
  EXPECT_EQ(tls.callbacks[0].section, "");
}

TEST(TlsWalk, AnArrayWithoutAnEndStopsAtTheEndOfTheFile) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    const uint64_t base = DefaultImageBase(kind);
    WalkImage img(TlsSpec(kind, {base + 0x1010}, /*terminated=*/false));
    // The array starts 0x40 into the last 0x1000 bytes of the file and has no zero entry, so only
    // the end of the file stops the walk.
    ASSERT_EQ(img.bytes.size(), kDirsRaw + 0x1000u);  // the array runs to the last byte
    const TlsDirectory tls = WalkTls(img.parser);
    EXPECT_EQ(tls.end, TlsDirectory::kPastFile);
    const uint32_t ptr = kind == PE_64 ? 8 : 4;
    // Every pointer-sized slot up to the end is read: 0xFC0 / 4 = 1008 callbacks for PE32, 0xFC0 /
    // 8 = 504 for PE64.
    EXPECT_EQ(tls.callbacks.size(), (0x1000u - 0x40) / ptr);
  }
}

TEST(TlsWalk, OddPlacesEndTheWalkWithTheirReason) {
  {  // no callbacks
    PeSpec spec = TlsSpec(PE_32, {});
    // Offset 12 of the 32-bit directory is AddressOfCallBacks; zeroing it means the directory has
    // no array.
    spec.patch = [](std::vector<uint8_t>& b) { Put32(b, kDirsRaw + 12, 0); };
    WalkImage img(spec);
    EXPECT_EQ(WalkTls(img.parser).end, TlsDirectory::kNoCallbacks);
  }
  {  // callbacks outside every section
    PeSpec spec = TlsSpec(PE_32, {0x401000});
    // VA 0x00500000 falls in no section, so the array cannot be read and no callbacks are listed.
    spec.patch = [](std::vector<uint8_t>& b) { Put32(b, kDirsRaw + 12, 0x00500000); };
    WalkImage img(spec);
    const TlsDirectory tls = WalkTls(img.parser);
    EXPECT_EQ(tls.end, TlsDirectory::kNotPlaced);
    EXPECT_TRUE(tls.callbacks.empty());
  }
  {  // the directory itself runs past the file
    PeSpec spec = TlsSpec(PE_64, {});
    // The directory starts 16 bytes before the end of the file but claims 40 bytes, so it ends the
    // walk just as a missing directory does.
    spec.directories[9] = {kDirsRva + 0x1000 - 16, 40};
    WalkImage img(spec);
    EXPECT_EQ(WalkTls(img.parser).end, TlsDirectory::kNone);
  }
  {  // no directory
    WalkImage img(ThreeSectionSpec(PE_32));
    EXPECT_EQ(WalkTls(img.parser).end, TlsDirectory::kNone);
  }
}
