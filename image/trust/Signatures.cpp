// Reading and checking the image's signatures.
#include "trust/Signatures.h"

namespace {

constexpr size_t kMaxDecoded = 16;
constexpr uint64_t kDecodeBudget = 16u << 20;
constexpr uint16_t kPkcsSignedData = 2;

CheckedSignature Check(const CPeParser& parser, size_t record, SignatureFacts facts) {
  CheckedSignature c;
  c.record = record;
  if (facts.decoded) {
    const EVP_MD* md = EVP_get_digestbyname(facts.digestAlgorithm.c_str());
    if (md == nullptr) {
      c.fileDigest.why = "unknown digest algorithm " + facts.digestAlgorithm;
    } else {
      c.fileDigest = ComputeAuthenticodeDigest(parser, md);
      c.digestMatches = c.fileDigest.computed && c.fileDigest.digest == facts.signedDigest;
    }
  }
  for (SignatureFacts& n : facts.nested) c.nested.push_back(Check(parser, record, std::move(n)));
  facts.nested.clear();
  c.facts = std::move(facts);
  return c;
}

// Folds one signature (and its nested ones) into the verdict: a mismatch
// outweighs an invalid signature, which outweighs an undecodable one.
void Fold(const CheckedSignature& c, TrustFacts::Verdict& v) {
  TrustFacts::Verdict mine = TrustFacts::kValid;
  if (!c.facts.decoded) mine = TrustFacts::kUndecodable;
  else if (!c.fileDigest.computed) mine = TrustFacts::kNoDigest;
  else if (!c.digestMatches) mine = TrustFacts::kDigestMismatch;
  else if (!c.facts.signatureVerified || !c.facts.contentDigestMatches) mine = TrustFacts::kSignatureInvalid;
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
  if (rank(mine) > rank(v)) v = mine;
  for (const CheckedSignature& n : c.nested) Fold(n, v);
}

}  // namespace

TrustFacts ReadTrust(const CPeParser& parser) {
  TrustFacts trust;
  trust.table = WalkCertificateTable(parser);
  if (trust.table.end == CertificateTable::kNone) return trust;
  uint64_t budget = kDecodeBudget;
  const ImageBytes& bytes = parser.Bytes();
  for (size_t i = 0; i < trust.table.certificates.size() && trust.signatures.size() < kMaxDecoded; ++i) {
    const WinCertificate& w = trust.table.certificates[i];
    if (w.type != kPkcsSignedData || w.dataSize > budget) continue;
    budget -= w.dataSize;
    trust.signatures.push_back(Check(parser, i, DecodeSignedData(bytes.Clip(w.dataOffset, w.dataSize))));
  }
  TrustFacts::Verdict v = TrustFacts::kUnsigned;
  for (const CheckedSignature& c : trust.signatures) Fold(c, v);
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
  return "";
}

const char* const kTrustScope =
    "Checked: the file's Authenticode digest against the signed digest, and the signer's signature over its "
    "signed attributes with its certificate's key. Not checked: a chain to a trusted root, revocation, and "
    "the certificates' validity at the signing time.";
