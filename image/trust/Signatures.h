// What the image's signatures say and whether they still hold: the
// certificate table, each Authenticode signature in it (and those nested in
// it) decoded, the file's Authenticode digest computed with each signature's
// algorithm and compared with its signed digest, and one verdict.
//
// Checked: the file's digest against the signed digest, the signed
// attributes' messageDigest against the signed content, and the signer's
// signature over its signed attributes with its certificate's key. Not
// checked: a chain to a trusted root (this machine's trust store is not the
// platform's), revocation, and certificate validity at the signing time.
#pragma once

#include <vector>

#include "format/PeParser.h"
#include "trust/AuthenticodeDigest.h"
#include "trust/CertificateTable.h"
#include "trust/SignedData.h"

struct CheckedSignature {
  size_t record = 0;  // the WIN_CERTIFICATE it came from
  SignatureFacts facts;
  AuthenticodeDigest fileDigest;  // with the signature's digest algorithm
  bool digestMatches = false;     // fileDigest equals facts.signedDigest
  std::vector<CheckedSignature> nested;
};

struct TrustFacts {
  enum Verdict : uint8_t {
    kUnsigned,           // no certificate table
    kValid,              // every signature decoded, matches the file and verifies with its signer's key
    kDigestMismatch,     // a signed digest is not the file's digest: the file changed after signing
    kNoDigest,           // the file's digest could not be computed (headers or sections out of place)
    kSignatureInvalid,   // the digest matches, but a signature over it does not verify
    kUndecodable,        // a certificate table without a signature that could be read
  };
  CertificateTable table;
  std::vector<CheckedSignature> signatures;  // one per PKCS#7 record decoded
  Verdict verdict = kUnsigned;
};

// Decodes at most 16 PKCS#7 records of the table, and at most 16 MiB of them.
// The file's digests come from `computed` (a pass over the file) where it
// holds one of the algorithm a signature names, else from the bytes in memory.
TrustFacts ReadTrust(const CPeParser& parser, const AuthenticodeDigests* computed = nullptr);

// The digest algorithms the image's signatures name (nested ones too), each
// once: what a pass over the file computes the Authenticode digest with.
std::vector<const EVP_MD*> SignatureDigestAlgorithms(const CPeParser& parser);

// "unsigned", "valid", "digest mismatch", "no digest", "signature invalid",
// "undecodable".
const char* TrustVerdictName(TrustFacts::Verdict verdict);

// A sentence saying what the verdict rests on and what it does not.
extern const char* const kTrustScope;
