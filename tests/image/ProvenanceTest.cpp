// The facts about where an image came from: its checksum, its Rich header,
// its overlay and the entropy of its sections.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "PeBuilder.h"
#include "format/PeChecksum.h"
#include "format/PeParser.h"
#include "walk/ChecksumFact.h"
#include "walk/Entropy.h"
#include "walk/Overlay.h"
#include "walk/RichHeader.h"

namespace {

struct Image {
  explicit Image(std::vector<uint8_t> b, int k = PE_32) : bytes(std::move(b)), kind(k) {
    parser.Attach(kind, bytes.data(), bytes.size());
  }
  explicit Image(const PeSpec& spec) : Image(BuildPe(spec), spec.kind) {}
  std::vector<uint8_t> bytes;
  int kind;
  CPeParser parser;
};

// The checksum written out plainly: the file's 16-bit words with the field
// zeroed, the odd last byte as a word of its own, folded, plus the length.
uint32_t PlainChecksum(std::vector<uint8_t> b, uint64_t field) {
  for (uint64_t k = field; k < field + 4 && k < b.size(); ++k) b[k] = 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2) {
    sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint32_t>(sum + b.size());
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace

// ---- checksum ---------------------------------------------------------------

TEST(ChecksumFact, ZeroMatchesAndDiffers) {
  PeSpec spec = ThreeSectionSpec();
  spec.sections[0].data = Noise(0x200, 1);
  Image zero(spec);
  const ChecksumFact z = ReadChecksumFact(zero.parser);
  EXPECT_EQ(z.state, ChecksumFact::kZero);
  EXPECT_EQ(z.fieldOffset, 0x80u + 24 + 64);
  EXPECT_EQ(z.computed, PlainChecksum(zero.bytes, z.fieldOffset));
  EXPECT_STREQ(ChecksumStateName(z.state), "zero");

  spec.checkSum = z.computed;
  Image good(spec);
  EXPECT_EQ(ReadChecksumFact(good.parser).state, ChecksumFact::kMatches);
  EXPECT_EQ(ReadChecksumFact(good.parser).computed, z.computed);  // the stored value does not count

  good.bytes[0x500] ^= 1;
  const ChecksumFact bad = ReadChecksumFact(good.parser);
  EXPECT_EQ(bad.state, ChecksumFact::kDiffers);
  EXPECT_EQ(bad.stored, z.computed);
  EXPECT_NE(bad.computed, z.computed);
}

// Odd places and sizes: the field at an odd offset, an odd file length, a
// file that ends inside the field, a file long enough to fold many times.
TEST(ChecksumFact, AgreesWithThePlainSumWhereverTheFieldAndTheEndFall) {
  struct Case {
    const char* what;
    uint32_t lfanew;
    uint64_t fileSize;
  };
  for (const Case& c : {Case{"even", 0x80, 0xA00}, Case{"odd e_lfanew", 0x81, 0xA00}, Case{"odd length", 0x80, 0xA01},
                        Case{"odd both", 0x83, 0xA03}, Case{"long", 0x80, 0x300000}}) {
    SCOPED_TRACE(c.what);
    PeSpec spec = ThreeSectionSpec();
    spec.e_lfanew = c.lfanew;
    spec.fileSize = c.fileSize;
    spec.checkSum = 0x12345678;
    spec.patch = [](std::vector<uint8_t>& b) {
      const std::vector<uint8_t> noise = Noise(b.size() - 0x400, 2);
      PutBytes(b, 0x400, noise.data(), noise.size());
    };
    Image img(spec);
    const uint64_t field = c.lfanew + 24 + 64;
    EXPECT_EQ(PeChecksumOf(ImageBytes(img.bytes.data(), img.bytes.size()), field), PlainChecksum(img.bytes, field));
    // Cut inside the field, and past it.
    for (uint64_t cut : {field + 1, field + 2, field + 3, field})
      EXPECT_EQ(PeChecksumOf(ImageBytes(img.bytes.data(), cut), field),
                PlainChecksum(std::vector<uint8_t>(img.bytes.begin(), img.bytes.begin() + cut), field));
  }
}

TEST(ChecksumFact, NoVerdictWithoutTheField) {
  PeSpec spec = ThreeSectionSpec();
  Image img(spec);
  CPeParser cut;
  cut.Attach(PE_32, img.bytes.data(), 0x80 + 24 + 64 + 3);
  EXPECT_EQ(ReadChecksumFact(cut).state, ChecksumFact::kAbsent);
  CPeParser none;
  EXPECT_EQ(ReadChecksumFact(none).state, ChecksumFact::kAbsent);
}

// ---- Rich header ------------------------------------------------------------

namespace {
PeSpec RichSpec(const std::vector<RichSpecEntry>& entries, std::optional<uint32_t> key = std::nullopt) {
  PeSpec spec = ThreeSectionSpec();
  spec.e_lfanew = 0x100;
  spec.patch = [entries, key](std::vector<uint8_t>& b) {
    PutString(b, 0x40, "This program cannot be run in DOS mode.");
    PutRichHeader(b, 0x80, entries, key);
  };
  return spec;
}
}  // namespace

TEST(RichHeader, EntriesKeyAndChecksum) {
  const std::vector<RichSpecEntry> entries = {{0x0105, 30795, 27}, {0x0001, 0, 105}, {0x0102, 33135, 1}, {0x7FFF, 9, 40}};
  Image img(RichSpec(entries));
  const RichHeader rich = ReadRichHeader(img.parser);
  ASSERT_EQ(rich.state, RichHeader::kFound);
  EXPECT_EQ(rich.offset, 0x80u);
  EXPECT_EQ(rich.richOffset, 0x80 + 16 + 8 * entries.size());
  EXPECT_TRUE(rich.checksumMatches);
  EXPECT_EQ(rich.computedChecksum, rich.key);
  EXPECT_TRUE(rich.paddingIsZero);
  ASSERT_EQ(rich.entries.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(rich.entries[i].productId, entries[i].productId);
    EXPECT_EQ(rich.entries[i].build, entries[i].build);
    EXPECT_EQ(rich.entries[i].count, entries[i].count);
  }
  EXPECT_STREQ(RichProductName(0x0105), "Utc1900_CPP");
  EXPECT_STREQ(RichProductName(0x0001), "Import0");
  EXPECT_STREQ(RichProductName(0x0102), "Linker1400");
  EXPECT_STREQ(RichProductName(0x010E), "Utc1900_POGO_O_CPP");
  EXPECT_EQ(RichProductName(0x010F), nullptr);
}

TEST(RichHeader, ATamperedHeaderFailsItsChecksum) {
  const std::vector<RichSpecEntry> entries = {{0x0105, 30795, 27}, {0x0103, 30795, 44}};
  Image forged(RichSpec(entries, 0xA5A5A5A5));
  const RichHeader rich = ReadRichHeader(forged.parser);
  ASSERT_EQ(rich.state, RichHeader::kFound);
  EXPECT_EQ(rich.key, 0xA5A5A5A5u);
  EXPECT_FALSE(rich.checksumMatches);
  EXPECT_EQ(rich.entries[1].count, 44u);  // still read under its key

  // A changed byte of the DOS stub changes the sum; e_lfanew does not count.
  Image img(RichSpec(entries));
  img.bytes[0x50] ^= 0x20;
  EXPECT_FALSE(ReadRichHeader(img.parser).checksumMatches);
  img.bytes[0x50] ^= 0x20;
  img.bytes[0x3D] = 0x01;  // e_lfanew 0x100 -> 0x1100: the PE header is gone, the Rich header stays
  EXPECT_TRUE(ReadRichHeader(img.parser).checksumMatches);
}

TEST(RichHeader, MarkersOutOfPlace) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    RichHeader::State state;
  };
  const Case cases[] = {
      {"none", [](std::vector<uint8_t>&) {}, RichHeader::kNone},
      {"Rich without DanS", [](std::vector<uint8_t>& b) { PutBytes(b, 0x90, "Rich\x01\x02\x03\x04", 8); },
       RichHeader::kNoStart},
      {"Rich after e_lfanew",
       [](std::vector<uint8_t>& b) {
         PutRichHeader(b, 0x80, {{1, 2, 3}});
         Put32(b, 0x3C, 0x90);  // the PE header now begins before "Rich"
       },
       RichHeader::kNone},
      {"Rich in the last word before e_lfanew (no room for its key)",
       [](std::vector<uint8_t>& b) { PutBytes(b, 0xFC, "Rich", 4); }, RichHeader::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = ThreeSectionSpec();
    spec.e_lfanew = 0x100;
    spec.patch = c.patch;
    Image img(spec);
    EXPECT_EQ(ReadRichHeader(img.parser).state, c.state);
  }
  // e_lfanew past the end of the file: the search ends at the file's end.
  std::vector<uint8_t> dos(0x200, 0);
  Put16(dos, 0, 0x5A4D);
  Put32(dos, 0x3C, 0xFFFFFFF0);
  PutRichHeader(dos, 0x80, {{0x0104, 1, 2}});
  Image img(dos, PE_DOS);
  EXPECT_EQ(ReadRichHeader(img.parser).state, RichHeader::kFound);
}

// ---- overlay ----------------------------------------------------------------

TEST(Overlay, WhereItBeginsAndWhatItIs) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    Overlay::Kind kind;
  };
  auto bytes = [](const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); };
  const Case cases[] = {
      {"zip", bytes("PK\x03\x04zzzz", 8), Overlay::kZip},
      {"7z", bytes("7z\xBC\xAF\x27\x1C\x00\x04", 8), Overlay::kSevenZip},
      {"cab", bytes("MSCF\0\0\0\0\x10\x00", 10), Overlay::kCab},
      {"nsis", bytes("\0\0\0\0\xEF\xBE\xAD\xDENullsoftInst....", 24), Overlay::kNsis},
      {"other", bytes("hello", 5), Overlay::kUnknown},
      {"short zip", bytes("PK\x03", 3), Overlay::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeSpec spec = ThreeSectionSpec();
    spec.fileSize = 0xA00 + c.tail.size();
    spec.patch = [&c](std::vector<uint8_t>& b) { PutBytes(b, 0xA00, c.tail.data(), c.tail.size()); };
    Image img(spec);
    const Overlay o = FindOverlay(img.parser);
    EXPECT_TRUE(o.present);
    EXPECT_EQ(o.offset, 0xA00u);
    EXPECT_EQ(o.size, c.tail.size());
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_DOUBLE_EQ(o.entropy, ShannonEntropy(c.tail));
  }
  Image none(ThreeSectionSpec());
  EXPECT_FALSE(FindOverlay(none.parser).present);
}

TEST(Overlay, TheCertificateTableAndTheSymbolTable) {
  PeSpec spec = ThreeSectionSpec();
  spec.fileSize = 0xA00 + 0x40;
  spec.directories[4] = {0xA00, 0x40};
  Image signedImage(spec);
  Overlay o = FindOverlay(signedImage.parser);
  EXPECT_EQ(o.kind, Overlay::kCertificateTable);
  EXPECT_TRUE(o.holdsCertificateTable);

  // After the padding that puts the table on an 8-byte boundary.
  spec.fileSize = 0xA06 + 0x40;
  spec.directories[4] = {0xA06, 0x40};
  Image padded(spec);
  EXPECT_EQ(FindOverlay(padded.parser).kind, Overlay::kCertificateTable);

  // A certificate table after other data: the overlay is that data.
  spec.fileSize = 0xA00 + 0x80;
  spec.directories[4] = {0xA40, 0x40};
  spec.patch = [](std::vector<uint8_t>& b) { PutBytes(b, 0xA00, "PK\x03\x04", 4); };
  Image zipped(spec);
  o = FindOverlay(zipped.parser);
  EXPECT_EQ(o.kind, Overlay::kZip);
  EXPECT_TRUE(o.holdsCertificateTable);

  // A COFF symbol table (2 symbols) and its string table (8 bytes) end where
  // the overlay begins; a string table size past the file counts only the
  // symbols.
  for (uint32_t stringSize : {8u, 0x100000u}) {
    PeSpec coff = ThreeSectionSpec();
    coff.fileSize = 0xA00 + 36 + 8 + 0x10;
    coff.patch = [stringSize](std::vector<uint8_t>& b) {
      Put32(b, 0x80 + 4 + 8, 0xA00);  // PointerToSymbolTable
      Put32(b, 0x80 + 4 + 12, 2);     // NumberOfSymbols
      Put32(b, 0xA00 + 36, stringSize);
    };
    Image img(coff);
    o = FindOverlay(img.parser);
    EXPECT_TRUE(o.afterSymbolTable);
    EXPECT_EQ(o.offset, stringSize == 8 ? 0xA00u + 36 + 8 : 0xA00u + 36);
  }
}

TEST(Overlay, RawDataPastTheFileLeavesNone) {
  PeSpec spec = ThreeSectionSpec();
  spec.sections[2].sizeOfRawData = 0x10000;
  spec.fileSize = 0xA00;
  Image img(spec);
  EXPECT_FALSE(FindOverlay(img.parser).present);
}

// ---- entropy ----------------------------------------------------------------

TEST(Entropy, KnownValues) {
  EXPECT_EQ(ShannonEntropy({}), 0.0);
  const std::vector<uint8_t> same(1000, 0x41);
  EXPECT_EQ(ShannonEntropy(same), 0.0);
  std::vector<uint8_t> two(1000);
  for (size_t i = 0; i < two.size(); ++i) two[i] = i % 2 ? 0x00 : 0xFF;
  EXPECT_DOUBLE_EQ(ShannonEntropy(two), 1.0);
  std::vector<uint8_t> all(256 * 16);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_DOUBLE_EQ(ShannonEntropy(all), 8.0);
}

TEST(Entropy, PerSectionCutAndBudget) {
  PeSpec spec = ThreeSectionSpec();
  spec.sections[0].data = Noise(0x200, 3);
  spec.sections[2].sizeOfRawData = 0x400;  // runs 0x200 past the end of the file
  spec.fileSize = 0xA00;
  Image img(spec);
  const std::vector<SectionEntropy> e = SectionEntropies(img.parser);
  ASSERT_EQ(e.size(), 3u);
  ASSERT_TRUE(e[0].entropy);
  EXPECT_GT(*e[0].entropy, 7.0);
  EXPECT_EQ(*e[1].entropy, 0.0);  // zeros
  EXPECT_TRUE(e[2].cut);
  EXPECT_EQ(e[2].measured, 0x200u);

  // 2,000 sections over the whole file: measured until four times the file
  // (and a little) has been counted, the rest left unmeasured.
  PeSpec many;
  many.sizeOfHeaders = 0x20000;
  many.sizeOfImage = 0x21000;
  for (int i = 0; i < 2000; ++i) many.sections.push_back({".x", 0x20000, 0x1000, 0, 0x20000, 0x40000040, {}});
  many.fileSize = 0x20000;
  Image big(many);
  const std::vector<SectionEntropy> m = SectionEntropies(big.parser);
  ASSERT_EQ(m.size(), 2000u);
  size_t measured = 0;
  for (const SectionEntropy& s : m) measured += s.entropy.has_value();
  EXPECT_EQ(measured, 4u);
  EXPECT_TRUE(m.back().overBudget);
}
