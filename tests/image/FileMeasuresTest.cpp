// The measures that read the whole file (checksum, entropy of sections and
// overlay, Authenticode digests) as sinks of the one pass: the same values
// whether the bytes come from memory in one piece, from the file in the
// pass's blocks, or in pieces of any length, with holes as zeros.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "PeBuilder.h"
#include "TempDir.h"
#include "check/FileMeasures.h"
#include "check/Findings.h"
#include "format/PeChecksum.h"
#include "format/PeFile.h"
#include "trust/Signatures.h"
#include "walk/Entropy.h"

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() % 7 == 0 ? 0 : rng());
  return v;
}

// Feeds `bytes` to the sinks in pieces of the given lengths, over and over.
void Feed(const std::vector<uint8_t>& bytes, const std::vector<ByteSink*>& sinks, std::vector<size_t> pieces) {
  uint64_t at = 0;
  for (size_t k = 0; at < bytes.size(); ++k) {
    const size_t n = std::min<size_t>(pieces[k % pieces.size()], bytes.size() - at);
    for (ByteSink* s : sinks) s->Take(at, std::span(bytes.data() + at, n));
    at += n;
  }
}

void ExpectSame(const FileMeasures& a, const FileMeasures& b) {
  EXPECT_EQ(a.checksum, b.checksum);
  ASSERT_EQ(a.sections.size(), b.sections.size());
  for (size_t i = 0; i < a.sections.size(); ++i) {
    EXPECT_EQ(a.sections[i].entropy, b.sections[i].entropy) << i;  // bit for bit: the same counts
    EXPECT_EQ(a.sections[i].measured, b.sections[i].measured) << i;
    EXPECT_EQ(a.sections[i].overBudget, b.sections[i].overBudget) << i;
  }
  EXPECT_EQ(a.overlayEntropy, b.overlayEntropy);
  ASSERT_EQ(a.authenticode.size(), b.authenticode.size());
  for (size_t i = 0; i < a.authenticode.size(); ++i) {
    EXPECT_EQ(a.authenticode[i].first, b.authenticode[i].first);
    EXPECT_EQ(a.authenticode[i].second.computed, b.authenticode[i].second.computed);
    EXPECT_EQ(a.authenticode[i].second.digest, b.authenticode[i].second.digest);
  }
}

// A signed image with a checksum, sections of noise and an overlay before
// the certificate table.
std::vector<uint8_t> SignedWithOverlay(int kind) {
  PeSpec spec = ThreeSectionSpec(kind);
  spec.checkSum = 1;
  spec.sections[0].data = Noise(0x200, 1);
  spec.sections[1].data = Noise(0x1FF, 2);
  std::vector<uint8_t> b = BuildPe(spec);
  const std::vector<uint8_t> overlay = Noise(0x333, 3);
  b.insert(b.end(), overlay.begin(), overlay.end());
  b.resize((b.size() + 7) & ~size_t{7});
  SignPe(b, {});
  return b;
}

}  // namespace

TEST(FileMeasures, PiecesOfAnyLengthGiveWhatMemoryGives) {
  for (const int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    std::vector<uint8_t> bytes = SignedWithOverlay(kind);
    CPeParser parser;
    parser.Attach(kind, bytes.data(), bytes.size());
    const FileMeasures whole = MeasureImage(parser);
    ASSERT_TRUE(whole.checksum);
    ASSERT_EQ(whole.sections.size(), 3u);
    ASSERT_TRUE(whole.overlayEntropy);
    ASSERT_EQ(whole.authenticode.size(), 1u);
    EXPECT_TRUE(whole.authenticode[0].second.computed);
    // The checksum against the loader's routine; the signature verifies with
    // the digest the pass took.
    EXPECT_EQ(*whole.checksum, PeChecksumOf(parser.Bytes(), *ChecksumFieldOffset(parser)));
    EXPECT_EQ(ReadTrust(parser, &whole.authenticode).verdict, TrustFacts::kValid);

    // Odd pieces put every boundary at every parity, inside the checksum
    // field and across the ranges the Authenticode digest leaves out.
    for (const std::vector<size_t>& pieces :
         {std::vector<size_t>{1}, {2}, {3, 5, 7}, {0x3F, 0x101}, {4096}, {0xD9, 1, 1, 1}}) {
      ImageMeasures measures(parser);
      Feed(bytes, measures.Sinks(), pieces);
      ExpectSame(measures.Result(), whole);
    }
  }
}

TEST(FileMeasures, AHoleGivesWhatItsZerosGive) {
  std::vector<uint8_t> bytes = SignedWithOverlay(PE_32);
  CPeParser parser;
  parser.Attach(PE_32, bytes.data(), bytes.size());
  const FileMeasures whole = MeasureImage(parser);
  // Zero the second section's raw data and give it as a hole.
  const IMAGE_SECTION_HEADER* s = parser.GetSectionHeader(1);
  const uint64_t from = s->PointerToRawData, to = from + s->SizeOfRawData;
  std::fill(bytes.begin() + from, bytes.begin() + to, uint8_t{0});
  const FileMeasures zeroed = MeasureImage(parser);
  ImageMeasures measures(parser);
  for (ByteSink* sink : measures.Sinks()) {
    sink->Take(0, std::span(bytes.data(), from));
    sink->TakeZeros(from, to - from);
    sink->Take(to, std::span(bytes.data() + to, bytes.size() - to));
  }
  const FileMeasures holed = measures.Result();
  ExpectSame(holed, zeroed);
  EXPECT_NE(holed.sections[1].entropy, whole.sections[1].entropy);
  EXPECT_EQ(*holed.sections[1].entropy, 0.0);
}

// Sections out of file order cannot be hashed as the bytes pass: the pass
// leaves the Authenticode digest to memory, and the verdict is the same.
TEST(FileMeasures, SectionsOutOfOrderAreHashedFromMemory) {
  PeSpec spec = ThreeSectionSpec();
  spec.sections[0].data = Noise(0x200, 4);
  std::vector<uint8_t> bytes = BuildPe(spec);
  // The second section's raw data over the first's.
  CPeParser probe;
  probe.Attach(PE_32, bytes.data(), bytes.size());
  const uint32_t first = probe.GetSectionHeader(0)->PointerToRawData;
  const uint64_t table = *probe.SectionTableOffset();
  PutBytes(bytes, table + 40 + 20, &first, sizeof first);  // PointerToRawData of section 1
  SignPe(bytes, {});
  CPeParser parser;
  parser.Attach(PE_32, bytes.data(), bytes.size());
  ASSERT_FALSE(PlanAuthenticodeDigest(parser).InFileOrder());
  ImageMeasures measures(parser);
  Feed(bytes, measures.Sinks(), {4096});
  const FileMeasures measured = measures.Result();
  EXPECT_TRUE(measured.authenticode.empty());
  const TrustFacts fromPass = ReadTrust(parser, &measured.authenticode);
  const TrustFacts fromMemory = ReadTrust(parser);
  EXPECT_EQ(fromPass.verdict, fromMemory.verdict);
  ASSERT_EQ(fromPass.signatures.size(), 1u);
  EXPECT_TRUE(fromPass.signatures[0].fileDigest.computed);
  EXPECT_EQ(fromPass.signatures[0].fileDigest.digest, fromMemory.signatures[0].fileDigest.digest);
}

// From the loader's file through the one pass, as the dump takes them.
TEST(FileMeasures, FromThePassOverTheLoadedFile) {
  TempDir dir;
  const std::vector<uint8_t> bytes = SignedWithOverlay(PE_64);
  CPeFile file;
  file.Load(dir.Write("signed.exe", bytes));
  ASSERT_EQ(file.Kind(), PE_64);
  CPeParser parser;
  parser.Attach(file.Kind(), file.Base(), file.FileSize());
  ImageMeasures measures(parser);
  PassOptions options;
  options.expected = file.Identity();
  ASSERT_TRUE(PassOverFile(file.Descriptor(), measures.Sinks(), options).Whole());
  const FileMeasures measured = measures.Result();
  ExpectSame(measured, MeasureImage(parser));
  const ImageFacts facts = ReadImageFacts(parser, &measured);
  EXPECT_EQ(facts.trust.verdict, TrustFacts::kValid);
  EXPECT_EQ(facts.checksum.state, ChecksumFact::kDiffers);
  EXPECT_TRUE(facts.overlay.present);
  EXPECT_EQ(facts.overlay.entropy, *measured.overlayEntropy);
}
