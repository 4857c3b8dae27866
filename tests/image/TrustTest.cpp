// The certificate table, Authenticode signatures and the verdict on them.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "format/PeParser.h"
#include "trust/AuthenticodeDigest.h"
#include "trust/CertificateTable.h"
#include "trust/Signatures.h"

namespace {

// Keeps a file's bytes and a parser attached to them together; the parser reads the vector's own
// storage, so bytes must not be resized after construction, and tests that alter a file alter a
// copy and build a new Image from it.
struct Image {
  explicit Image(std::vector<uint8_t> b, int k = PE_32) : bytes(std::move(b)), kind(k) {
    parser.Attach(kind, bytes.data(), bytes.size());
  }
  std::vector<uint8_t> bytes;
  int kind;
  CPeParser parser;
};

// Gives .text 0x200 filler bytes and .rdata five, so the sections the digest covers are not empty;
// the tests place the certificate table at 0xA00, past them.
std::vector<uint8_t> Unsigned(int kind = PE_32) {
  PeSpec spec = ThreeSectionSpec(kind);
  spec.sections[0].data = std::vector<uint8_t>(0x200, 0xCC);
  spec.sections[1].data = {'r', 'd', 'a', 't', 'a'};
  return BuildPe(spec);
}

SignSpec With(void (*set)(SignSpec&)) {
  SignSpec s;
  set(s);
  return s;
}

std::vector<uint8_t> Signed(const SignSpec& sign = {}, int kind = PE_32) {
  std::vector<uint8_t> b = Unsigned(kind);
  SignPe(b, sign);
  return b;
}

// File offset of data directory entry 4, the certificate table, in a PE32 image with its signature
// at 0x80: 0x80 + 24 (signature and file header) + 96 (optional header fields before the
// directory) + 4 × 8 = 0x118. The entry holds the table's offset, then its size, hence the writes
// at +0 and +4.
constexpr uint64_t kEntry4Pe32 = 0x80 + 24 + 96 + 32;

}  // namespace

// For PE32 and PE32+ alike, the signed digest, the digest recomputed from the file and a
// separately computed plain digest must all agree.
TEST(Authenticode, ASignedFileIsValidAndSaysWhoSignedIt) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    Image img(Signed({}, kind), kind);
    const TrustFacts t = ReadTrust(img.parser);
    EXPECT_EQ(t.verdict, TrustFacts::kValid);
    EXPECT_STREQ(TrustVerdictName(t.verdict), "valid");
    ASSERT_EQ(t.table.end, CertificateTable::kComplete);
    ASSERT_EQ(t.table.certificates.size(), 1u);
    EXPECT_EQ(t.table.offset, 0xA00u);
    EXPECT_EQ(t.table.certificates[0].revision, 0x0200);
    EXPECT_STREQ(CertificateTypeName(t.table.certificates[0].type), "PKCS#7 SignedData");
    ASSERT_EQ(t.signatures.size(), 1u);
    const CheckedSignature& s = t.signatures[0];
    EXPECT_EQ(s.facts.digestAlgorithm, "sha256");
    EXPECT_EQ(s.facts.signedDigest, PlainAuthenticodeDigest(img.bytes));
    EXPECT_EQ(s.fileDigest.digest, s.facts.signedDigest);
    EXPECT_TRUE(s.digestMatches);
    EXPECT_TRUE(s.facts.signatureVerified);
    EXPECT_TRUE(s.facts.contentDigestMatches);
    EXPECT_EQ(s.facts.signerIssuer, "CN=Quillet Test Signer");
    EXPECT_EQ(s.facts.signerSerial, "1234");
    EXPECT_EQ(s.facts.signingTime, "2023-11-14T22:13:20Z");
    ASSERT_EQ(s.facts.certificates.size(), 1u);
    EXPECT_EQ(s.facts.signerCertificate, 0);
    const CertificateFacts& c = s.facts.certificates[0];
    EXPECT_EQ(c.subject, "CN=Quillet Test Signer");
    EXPECT_EQ(c.issuer, "CN=Quillet Test Signer");
    EXPECT_EQ(c.notBefore, "2023-01-01T00:00:00Z");
    EXPECT_EQ(c.notAfter, "2033-01-01T00:00:00Z");
    EXPECT_EQ(c.key, "EC 256");
  }
}

// What a change after signing does to the verdict.
TEST(Authenticode, ChangesAfterSigning) {
  const std::vector<uint8_t> good = Signed();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    TrustFacts::Verdict verdict;
  };
  // The CheckSum at optional header offset 64 and bytes past the table lie outside the
  // Authenticode digest, so those changes keep kValid; a byte of .text at 0x410 or of the headers
  // at 0x40 breaks it.
  const Case cases[] = {
      {"one byte of .text", [](std::vector<uint8_t>& b) { b[0x410] ^= 1; }, TrustFacts::kDigestMismatch},
      {"a byte of the headers", [](std::vector<uint8_t>& b) { b[0x40] ^= 1; }, TrustFacts::kDigestMismatch},
      {"a section added in the free header slot",
       [](std::vector<uint8_t>& b) {
         // The header slot after the three sections: 0x80 + 24 + 224 (the PE32 optional header
         // with 16 directory entries) + 3 × 40 = 0x1F0, inside the hashed headers; fields at +8 to
         // +20 are VirtualSize, VirtualAddress, SizeOfRawData and PointerToRawData.
         const uint64_t slot = 0x80 + 24 + 224 + 3 * 40;
         PutBytes(b, slot, ".added\0\0", 8);
         Put32(b, slot + 8, 0x1000);
         Put32(b, slot + 12, 0x4000);
         Put32(b, slot + 16, 0x200);
         Put32(b, slot + 20, 0x800);
         // NumberOfSections, 6 bytes past the signature's start, goes from 3 to 4.
         Put16(b, 0x80 + 6, 4);
       },
       TrustFacts::kDigestMismatch},
      {"the CheckSum (not covered)", [](std::vector<uint8_t>& b) { Put32(b, 0x80 + 24 + 64, 0xABCDEF); },
       TrustFacts::kValid},
      {"data appended after the table (not covered)", [](std::vector<uint8_t>& b) { b.resize(b.size() + 16, 0x55); },
       TrustFacts::kValid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    c.change(b);
    Image img(b);
    EXPECT_EQ(ReadTrust(img.parser).verdict, c.verdict);
  }
}

TEST(Authenticode, BrokenSignaturesAndNoSignature) {
  // A signature that fails to verify outranks a matching digest: the verdict is kSignatureInvalid
  // though digestMatches stays true.
  Image broken(Signed(With([](SignSpec& s) { s.breakSignature = true; })));
  TrustFacts t = ReadTrust(broken.parser);
  EXPECT_EQ(t.verdict, TrustFacts::kSignatureInvalid);
  ASSERT_EQ(t.signatures.size(), 1u);
  EXPECT_TRUE(t.signatures[0].digestMatches);
  EXPECT_FALSE(t.signatures[0].facts.signatureVerified);
  EXPECT_FALSE(t.signatures[0].facts.signatureProblem.empty());

  // A signature made for other bytes: it verifies, but the file is not what was signed.
  Image other(Signed(With([](SignSpec& s) { s.signedDigest = std::vector<uint8_t>(32, 0x42); })));
  t = ReadTrust(other.parser);
  EXPECT_EQ(t.verdict, TrustFacts::kDigestMismatch);
  EXPECT_TRUE(t.signatures[0].facts.signatureVerified);

  Image none(Unsigned());
  t = ReadTrust(none.parser);
  EXPECT_EQ(t.verdict, TrustFacts::kUnsigned);
  EXPECT_TRUE(t.signatures.empty());

  // A table whose record is not PKCS#7.
  std::vector<uint8_t> junk = Unsigned();
  // A hand-made table: 0x20 filler bytes at 0xA00 under a record header claiming all 0x20 bytes,
  // revision 0x0200, type 2 (PKCS#7 SignedData); its 24 body bytes do not decode, yet the record
  // still yields one signature entry.
  junk.resize(0xA00 + 0x20, 0x30);
  Put32(junk, 0xA00, 0x20);
  Put16(junk, 0xA04, 0x0200);
  Put16(junk, 0xA06, 2);
  Put32(junk, kEntry4Pe32, 0xA00);
  Put32(junk, kEntry4Pe32 + 4, 0x20);
  Image bad(junk);
  t = ReadTrust(bad.parser);
  EXPECT_EQ(t.verdict, TrustFacts::kUndecodable);
  ASSERT_EQ(t.signatures.size(), 1u);
  EXPECT_FALSE(t.signatures[0].facts.decoded);
}

TEST(Authenticode, NestedSignature) {
  Image img(Signed(With([](SignSpec& s) { s.nested = true; })));
  const TrustFacts t = ReadTrust(img.parser);
  EXPECT_EQ(t.verdict, TrustFacts::kValid);
  ASSERT_EQ(t.signatures.size(), 1u);
  ASSERT_EQ(t.signatures[0].nested.size(), 1u);
  const CheckedSignature& n = t.signatures[0].nested[0];
  EXPECT_EQ(n.facts.digestAlgorithm, "sha1");
  EXPECT_TRUE(n.digestMatches);
  EXPECT_TRUE(n.facts.signatureVerified);
  // 20 bytes: the nested signature's file digest is taken with SHA-1, apart from the outer SHA-256
  // one.
  EXPECT_EQ(n.fileDigest.digest.size(), 20u);
}

// Nested signatures are followed two levels down and 16 in all; those left
// out are counted where they lie, with the reason, never dropped unsaid.
TEST(Authenticode, NestedSignaturesPastTheLimitsAreCountedWithTheirReason) {
  // Case {3, 1} worked: the record's signature and the level-1 one each read one nested signature;
  // the level-2 signature holds a third level beyond the depth limit, so it reports kTooDeep with
  // 1 unread.
  const struct {
    int levels, siblings;
    std::vector<size_t> readPerLevel;  // signatures read at levels 1, 2
    int endLevel;                      // the level whose signature says why the walk ended (0: the record's)
    SignatureFacts::NestedEnd end;
    uint32_t notRead;
  } cases[] = {
      {2, 1, {1, 1}, 2, SignatureFacts::kAllNested, 0},
      {3, 1, {1, 1}, 2, SignatureFacts::kTooDeep, 1},
      {1, 16, {16}, 0, SignatureFacts::kAllNested, 0},
      {1, 18, {16}, 0, SignatureFacts::kTooMany, 2},
      // The 16 are counted at every level, depth first: eight of the first
      // level with one each below them.
      {2, 16, {8, 1}, 0, SignatureFacts::kTooMany, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, " << c.siblings << " side by side");
    SignSpec spec;
    spec.nestedLevels = c.levels;
    spec.nestedSiblings = c.siblings;
    Image img(Signed(spec));
    const TrustFacts t = ReadTrust(img.parser);
    ASSERT_EQ(t.signatures.size(), 1u);
    // Down the last signature of each level: how many it holds, how its walk ended.
    const CheckedSignature* at = &t.signatures[0];
    // Follows the last nested signature down until one holds none; only the endLevel signature may
    // report a stop reason and an unread count.
    for (size_t level = 0; at != nullptr; ++level) {
      SCOPED_TRACE(testing::Message() << "level " << level);
      const bool ends = static_cast<int>(level) == c.endLevel;
      EXPECT_EQ(at->nested.size(), level < c.readPerLevel.size() ? c.readPerLevel[level] : 0u);
      EXPECT_EQ(at->facts.nestedEnd, ends ? c.end : SignatureFacts::kAllNested);
      EXPECT_EQ(at->facts.nestedNotRead, ends ? c.notRead : 0u);
      at = at->nested.empty() ? nullptr : &at->nested.back();
    }
    // Every signature read still matches the file.
    EXPECT_EQ(t.verdict, TrustFacts::kValid);
  }
}

// A PKCS#9 counter-signature in the signer's unsigned attributes, in the
// outer and in the nested signature: each reported with its counter-signer
// and time; the signatures stay valid (the attribute is outside what they sign).
TEST(Authenticode, CounterSignaturesOfTheSignerAndOfTheNestedSignature) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "one signature");
    SignSpec spec;
    spec.counterSign = true;
    spec.nested = nested;
    Image img(Signed(spec));
    const TrustFacts t = ReadTrust(img.parser);
    EXPECT_EQ(t.verdict, TrustFacts::kValid);
    ASSERT_EQ(t.signatures.size(), 1u);
    std::vector<const SignatureFacts*> all = {&t.signatures[0].facts};
    ASSERT_EQ(t.signatures[0].nested.size(), nested ? 1u : 0u);
    if (nested) all.push_back(&t.signatures[0].nested[0].facts);
    for (const SignatureFacts* f : all) {
      EXPECT_TRUE(f->signatureVerified) << f->signatureProblem;
      ASSERT_EQ(f->counterSignatures.size(), 1u);
      const CounterSignature& c = f->counterSignatures[0];
      EXPECT_EQ(c.kind, CounterSignature::kPkcs9);
      EXPECT_EQ(c.issuer, "CN=Quillet Test Countersigner");
      EXPECT_EQ(c.serial, "5678");
      EXPECT_EQ(c.time, "2023-11-14T22:15:00Z");
      // The signer's own signingTime comes first.
      EXPECT_EQ(f->signingTime, "2023-11-14T22:13:20Z");
      // Two here, against one in a file signed without a counter-signature.
      EXPECT_EQ(f->certificates.size(), 2u);
    }
  }
}

// The digest follows the sections in file order, not in table order, and
// hashes the data between the last section and the table.
TEST(Authenticode, DigestOfSectionsOutOfOrder) {
  PeSpec spec = ThreeSectionSpec();
  // The first and third sections swap raw data places while the section table keeps its order, so
  // hashing in table order would give a different digest.
  std::swap(spec.sections[0].pointerToRawData, spec.sections[2].pointerToRawData);
  spec.fileSize = 0xA00 + 0x18;  // 24 bytes after the sections
  std::vector<uint8_t> b = BuildPe(spec);
  b[0xA00 + 3] = 7;
  SignPe(b);
  Image img(b);
  const TrustFacts t = ReadTrust(img.parser);
  EXPECT_EQ(t.verdict, TrustFacts::kValid);
  // 0x400 header bytes less 12 left out (4 of CheckSum, 8 of the certificate directory entry),
  // plus 3 sections × 0x200, plus the 0x18 trailing bytes: 0x3F4 + 0x600 + 0x18 = 0xA0C.
  EXPECT_EQ(t.signatures[0].fileDigest.hashedBytes, 0x400u - 12 + 3 * 0x200 + 0x18);
}

TEST(Authenticode, NoDigestWhereTheHeadersCannotHoldIt) {
  std::vector<uint8_t> b = Signed();
  // SizeOfHeaders, at optional header offset 60, now ends before the certificate directory entry
  // at 0x118 that the digest must skip.
  Put32(b, 0x80 + 24 + 60, 0x100);  // SizeOfHeaders before the data directory
  Image img(b);
  const AuthenticodeDigest d = ComputeAuthenticodeDigest(img.parser, EVP_sha256());
  EXPECT_FALSE(d.computed);
  EXPECT_FALSE(d.why.empty());
  EXPECT_EQ(ReadTrust(img.parser).verdict, TrustFacts::kNoDigest);
}

TEST(CertificateTable, RecordsAndWhereTheWalkEnds) {
  struct Rec {
    uint32_t length;
    uint16_t type;
  };
  struct Case {
    const char* what;
    std::vector<Rec> records;
    uint32_t tableSize;  // 0: the records' size
    uint64_t fileSize;   // 0: the end of the table
    CertificateTable::End end;
    size_t count;
    bool lastCut;
  };
  // Last case worked: one 0x10-byte record leaves 4 bytes of the 0x14 table, too few for an 8-byte
  // header, so the walk ends with kPastTable after one whole record.
  const Case cases[] = {
      {"two records, 8-aligned", {{0x13, 2}, {0x10, 1}}, 0, 0, CertificateTable::kComplete, 2, false},
      {"a length below 8", {{0x10, 2}, {4, 2}}, 0x20, 0, CertificateTable::kBadLength, 1, false},
      {"a record past the table", {{0x40, 2}}, 0x20, 0x100, CertificateTable::kPastTable, 1, true},
      {"the table past the file", {{0x40, 2}}, 0x40, 0x20, CertificateTable::kPastFile, 1, true},
      {"a header cut by the table", {{0x10, 2}}, 0x14, 0x100, CertificateTable::kPastTable, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = Unsigned();
    uint64_t at = 0xA00;
    for (const Rec& r : c.records) {
      Put32(b, at, r.length);
      Put16(b, at + 4, 0x0200);
      Put16(b, at + 6, r.type);
      // Records step by their length rounded up to 8, at least 8: in the first case 0x13 steps
      // 0x18, then 0x10, so the table is 0x28 bytes.
      at += (std::max<uint32_t>(r.length, 8) + 7) & ~7u;
    }
    const uint32_t size = c.tableSize ? c.tableSize : static_cast<uint32_t>(at - 0xA00);
    b.resize(c.fileSize ? 0xA00 + c.fileSize : std::max<uint64_t>(b.size(), 0xA00 + size));
    Put32(b, kEntry4Pe32, 0xA00);
    Put32(b, kEntry4Pe32 + 4, size);
    Image img(b);
    const CertificateTable t = WalkCertificateTable(img.parser);
    EXPECT_EQ(t.end, c.end);
    ASSERT_EQ(t.certificates.size(), c.count);
    EXPECT_EQ(t.certificates.back().cut, c.lastCut);
    for (const WinCertificate& w : t.certificates) EXPECT_LE(w.dataOffset + w.dataSize, img.bytes.size());
  }
}

// Hostile tables stay bounded: a million tiny records stop at the walk's
// count, ASN.1 nested a thousand deep is refused by the decoder.
TEST(CertificateTable, HostileTables) {
  // A million bare 8-byte headers, each of length 8 and type 2, make an 8,000,000-byte table that
  // the walk must cut at kMaxCertificates.
  std::vector<uint8_t> b = Unsigned();
  const uint32_t records = 1000000;
  b.resize(0xA00 + uint64_t{8} * records);
  for (uint32_t i = 0; i < records; ++i) {
    Put32(b, 0xA00 + 8 * uint64_t{i}, 8);
    Put16(b, 0xA00 + 8 * uint64_t{i} + 6, 2);
  }
  Put32(b, kEntry4Pe32, 0xA00);
  Put32(b, kEntry4Pe32 + 4, 8 * records);
  Image many(b);
  const TrustFacts t = ReadTrust(many.parser);
  EXPECT_EQ(t.table.end, CertificateTable::kTooMany);
  EXPECT_EQ(t.table.certificates.size(), CertificateTable::kMaxCertificates);
  EXPECT_EQ(t.verdict, TrustFacts::kUndecodable);

  std::vector<uint8_t> deep = Unsigned();
  std::vector<uint8_t> asn1;
  for (int i = 0; i < 1000; ++i) asn1.insert(asn1.end(), {0x30, 0x80});  // indefinite lengths
  // The 2000 zero bytes give each of the 1000 levels its two-byte end-of-contents; the record is
  // then 8 + 4000 = 4008 bytes, already a multiple of 8.
  asn1.resize(asn1.size() + 2000, 0x00);
  const uint32_t length = static_cast<uint32_t>(8 + asn1.size());
  Put32(deep, 0xA00, length);
  Put16(deep, 0xA04, 0x0200);
  Put16(deep, 0xA06, 2);
  PutBytes(deep, 0xA08, asn1.data(), asn1.size());
  deep.resize(0xA00 + ((length + 7) & ~7u));
  Put32(deep, kEntry4Pe32, 0xA00);
  Put32(deep, kEntry4Pe32 + 4, (length + 7) & ~7u);
  Image nested(deep);
  const TrustFacts d = ReadTrust(nested.parser);
  EXPECT_EQ(d.verdict, TrustFacts::kUndecodable);
  ASSERT_EQ(d.signatures.size(), 1u);
  EXPECT_FALSE(d.signatures[0].facts.decoded);
}
