// Reading and checking the image's signatures.
#include "trust/Signatures.h"

#include <algorithm>

namespace {

constexpr size_t kMaxDecoded = 16;
constexpr uint64_t kDecodeBudget = 16u << 20;
constexpr uint16_t kPkcsSignedData = 2;

// Builds the checked form of one signature and, recursively, of its nested ones, all under the
// same record number. When facts were not decoded, fileDigest keeps computed false and an empty
// why.
CheckedSignature Check(const CPeParser& parser, size_t record, SignatureFacts facts, const AuthenticodeDigests* computed) {
  CheckedSignature c;
  c.record = record;
  if (facts.decoded) {
    const EVP_MD* md = EVP_get_digestbyname(facts.digestAlgorithm.c_str());
    if (md == nullptr) {
      c.fileDigest.why = "unknown digest algorithm " + facts.digestAlgorithm;
    } else {
      // From the pass over the file when it took this algorithm, else from memory.
      const AuthenticodeDigest* known = nullptr;
      // Matches by EVP_MD_get_type rather than by pointer, so digest objects obtained separately
      // for one algorithm still match. With duplicates, the last entry wins.
      if (computed != nullptr)
        for (const auto& [type, digest] : *computed)
          if (type == EVP_MD_get_type(md)) known = &digest;
      c.fileDigest = known != nullptr ? *known : ComputeAuthenticodeDigest(parser, md);
      // A digest that could not be computed never counts as a match.
      c.digestMatches = c.fileDigest.computed && c.fileDigest.digest == facts.signedDigest;
    }
  }
  for (SignatureFacts& n : facts.nested) c.nested.push_back(Check(parser, record, std::move(n), computed));
  // The nested facts are moved into c.nested first, so c.facts.nested ends up empty and each
  // nested signature is held once.
  facts.nested.clear();
  c.facts = std::move(facts);
  return c;
}

// Folds one signature (and its nested ones) into the verdict: a mismatch
// outweighs an invalid signature, which outweighs an undecodable one.
void Fold(const CheckedSignature& c, TrustFacts::Verdict& v) {
  TrustFacts::Verdict mine = TrustFacts::kValid;
  // The first failing condition decides. For example, a signature whose digest differs and whose
  // signature also fails to verify is kDigestMismatch.
  if (!c.facts.decoded) mine = TrustFacts::kUndecodable;
  else if (!c.fileDigest.computed) mine = TrustFacts::kNoDigest;
  else if (!c.digestMatches) mine = TrustFacts::kDigestMismatch;
  else if (!c.facts.signatureVerified || !c.facts.contentDigestMatches) mine = TrustFacts::kSignatureInvalid;
  // Ranks by severity, not by enum value. kUnsigned and anything unlisted rank 0, so any signature
  // replaces them.
  auto rank = [](TrustFacts::Verdict x) {
    switch (x) {
      case TrustFacts::kDigestMismatch: return 5;
      case TrustFacts::kNoDigest: return 4;
      case TrustFacts::kSignatureInvalid: return 3;
      case TrustFacts::kUndecodable: return 2;
      case TrustFacts::kValid: return 1;
      default: return 0;
    }
  };
  // The rank only rises, so the verdict is the worst over every signature and its nested ones. For
  // example, a valid outer signature with a nested kNoDigest gives kNoDigest.
  if (rank(mine) > rank(v)) v = mine;
  for (const CheckedSignature& n : c.nested) Fold(n, v);
}

// Decodes the PKCS#7 records of the table, within the bounds above, and hands
// each to `take` with its record number.
template <typename Take>
void DecodeRecords(const CPeParser& parser, const CertificateTable& table, Take take) {
  // The budget is shared across records. A record larger than what remains is skipped, yet later
  // smaller ones are still decoded. For example, after 10 MiB are spent, a 7 MiB record is skipped
  // and a 5 KiB one after it is read.
  uint64_t budget = kDecodeBudget;
  size_t decoded = 0;
  const ImageBytes& bytes = parser.Bytes();
  for (size_t i = 0; i < table.certificates.size() && decoded < kMaxDecoded; ++i) {
    const WinCertificate& w = table.certificates[i];
    // Only PKCS#7 records count toward kMaxDecoded; other types are passed over without using
    // budget.
    if (w.type != kPkcsSignedData || w.dataSize > budget) continue;
    budget -= w.dataSize;
    ++decoded;
    // i is the record's index in table.certificates, not the number decoded so far, so
    // CheckedSignature::record leads back to its WIN_CERTIFICATE.
    take(i, DecodeSignedData(bytes.Clip(w.dataOffset, w.dataSize)));
  }
}

void CollectAlgorithms(const SignatureFacts& facts, std::vector<const EVP_MD*>& out) {
  if (facts.decoded) {
    const EVP_MD* md = EVP_get_digestbyname(facts.digestAlgorithm.c_str());
    // The comparison only runs when md is not null, because the && short-circuits before none_of.
    // An unknown algorithm name is therefore left out.
    const auto same = [md](const EVP_MD* m) { return EVP_MD_get_type(m) == EVP_MD_get_type(md); };
    if (md != nullptr && std::none_of(out.begin(), out.end(), same)) out.push_back(md);
  }
  for (const SignatureFacts& n : facts.nested) CollectAlgorithms(n, out);
}

}  // namespace

std::vector<const EVP_MD*> SignatureDigestAlgorithms(const CPeParser& parser) {
  std::vector<const EVP_MD*> out;
  const CertificateTable table = WalkCertificateTable(parser);
  // kNone means there is no table entry, so no algorithm is named.
  if (table.end == CertificateTable::kNone) return out;
  DecodeRecords(parser, table, [&out](size_t, const SignatureFacts& facts) { CollectAlgorithms(facts, out); });
  return out;
}

TrustFacts ReadTrust(const CPeParser& parser, const AuthenticodeDigests* computed) {
  TrustFacts trust;
  trust.table = WalkCertificateTable(parser);
  // The result is unsigned only when the entry is absent or has a zero address or size. Any table
  // present goes on to a verdict.
  if (trust.table.end == CertificateTable::kNone) return trust;
  DecodeRecords(parser, trust.table, [&](size_t i, SignatureFacts facts) {
    trust.signatures.push_back(Check(parser, i, std::move(facts), computed));
  });
  TrustFacts::Verdict v = TrustFacts::kUnsigned;
  for (const CheckedSignature& c : trust.signatures) Fold(c, v);
  // When no record was decoded (no PKCS#7 record, or every one over budget), v stays kUnsigned and
  // the table is reported undecodable instead.
  trust.verdict = v == TrustFacts::kUnsigned ? TrustFacts::kUndecodable : v;
  return trust;
}

const char* TrustVerdictName(TrustFacts::Verdict verdict) {
  switch (verdict) {
    case TrustFacts::kUnsigned: return "unsigned";
    case TrustFacts::kValid: return "valid";
    case TrustFacts::kDigestMismatch: return "digest mismatch";
    case TrustFacts::kNoDigest: return "no digest";
    case TrustFacts::kSignatureInvalid: return "signature invalid";
    case TrustFacts::kUndecodable: return "undecodable";
  }
  // Reached only for a value outside the enum.
  return "";
}

const char* const kTrustScope =
    "Checked: the file's Authenticode digest against the signed digest, and the signer's signature over its "
    "signed attributes with its certificate's key. Not checked: a chain to a trusted root, revocation, and "
    "the certificates' validity at the signing time.";
