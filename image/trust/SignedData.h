// An Authenticode signature: a PKCS#7 SignedData whose content is an
// SpcIndirectDataContent holding the digest of the file. Decoded by libcrypto
// into plain facts: the digest algorithm and the signed digest, every
// certificate, the signer, its counter-signatures (PKCS#9 and RFC 3161
// timestamps) and the signatures nested in it; with the two checks that need
// no trust store: the signed attributes' messageDigest against the content,
// and the signer's signature over its signed attributes with the key of the
// signer's certificate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CertificateFacts {
  std::string subject;  // RFC 2253
  std::string issuer;
  std::string serial;     // hexadecimal
  std::string notBefore;  // ISO 8601, UTC
  std::string notAfter;
  std::string key;  // "RSA 2048", "EC 256", ...
};

struct CounterSignature {
  enum Kind : uint8_t { kPkcs9, kRfc3161 };
  Kind kind = kPkcs9;
  std::string issuer;  // of the counter-signer's certificate
  std::string serial;
  std::string time;  // signing time (PKCS#9) or the timestamp's genTime (RFC 3161); "" when absent
};

struct SignatureFacts {
  bool decoded = false;
  std::string error;  // when not decoded, or what the decoder stopped at

  std::string digestAlgorithm;  // of the signed digest: "sha256", "sha1", ...
  std::vector<uint8_t> signedDigest;
  std::vector<CertificateFacts> certificates;

  bool hasSigner = false;
  std::string signerIssuer;
  std::string signerSerial;
  int signerCertificate = -1;  // index into certificates; -1 when it is not among them
  std::string signerDigestAlgorithm;
  std::string signingTime;  // from a signingTime attribute, or the first counter-signature's
  std::vector<CounterSignature> counterSignatures;
  std::vector<SignatureFacts> nested;
  // How the walk of the signatures nested here ended: every one read, or
  // nestedNotRead of them not read, as they lie deeper than the levels
  // followed or past the nested signatures one record decodes in all.
  enum NestedEnd : uint8_t { kAllNested, kTooDeep, kTooMany };
  NestedEnd nestedEnd = kAllNested;
  uint32_t nestedNotRead = 0;

  // The messageDigest attribute equals the digest of the SpcIndirectDataContent.
  bool contentDigestMatches = false;
  // The signer's signature over its signed attributes verifies with the key
  // of its certificate (no chain, no trust store, no revocation).
  bool signatureVerified = false;
  std::string signatureProblem;  // why not, when not
};

// Blobs larger than this are not decoded (real signatures are a few KiB).
constexpr uint64_t kMaxSignedDataSize = 8u << 20;

// Nested signatures followed below one record's signature: the levels, and
// how many in all.
constexpr int kNestedLevels = 2;
constexpr int kMaxNestedSignatures = 16;

// Decodes one PKCS#7 SignedData; nested signatures are followed `depth`
// levels down at most, kMaxNestedSignatures in all; those left out are
// counted where they lie, with the reason.
SignatureFacts DecodeSignedData(std::span<const uint8_t> der, int depth = kNestedLevels);

// "complete", "too deep", "too many".
const char* NestedEndText(SignatureFacts::NestedEnd end);
