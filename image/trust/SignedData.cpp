// Decoding Authenticode's PKCS#7 SignedData through libcrypto.
#include "trust/SignedData.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// These are compared as dotted text by IsOid, so they need no registered NID.
constexpr const char* kSpcIndirectData = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kNestedSignature = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* kRfc3161Timestamp = "1.3.6.1.4.1.311.3.3.1";

// Adapts a libcrypto free function to unique_ptr, so each decoded object is released on every
// early return.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using SignerInfoPtr = std::unique_ptr<PKCS7_SIGNER_INFO, Deleter<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>>;
// Frees each element of the stack and then the stack itself.
void FreeSequence(ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); }
void FreeBio(BIO* b) { BIO_free(b); }
using SeqPtr = std::unique_ptr<ASN1_SEQUENCE_ANY, Deleter<ASN1_SEQUENCE_ANY, FreeSequence>>;
using SigPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, FreeBio>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using TstPtr = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Declared ahead because ReadUnsignedAttributes calls back into Decode for nested signatures.
SignatureFacts Decode(std::span<const uint8_t> der, int depth, int& nestedBudget);

bool IsOid(const ASN1_OBJECT* obj, const char* dotted) {
  char text[80];
  // Passing 1 asks for the dotted numeric form, never a name. Text that does not fit the buffer is
  // truncated and so does not compare equal.
  return obj != nullptr && OBJ_obj2txt(text, sizeof text, obj, 1) > 0 && std::string(text) == dotted;
}

std::string NameText(const X509_NAME* name) {
  if (name == nullptr) return {};
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Any failure to allocate or print yields an empty string.
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return {};
  char* data = nullptr;
  // The memory BIO's data has no terminating NUL, so the returned length bounds the copy.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string SerialText(const ASN1_INTEGER* serial) {
  if (serial == nullptr) return {};
  BnPtr bn(ASN1_INTEGER_to_BN(serial, nullptr));
  if (!bn) return {};
  char* hex = BN_bn2hex(bn.get());
  // BN_bn2hex allocates, so the text is copied out before OPENSSL_free releases it.
  std::string text = hex ? hex : "";
  OPENSSL_free(hex);
  return text;
}

std::string TimeText(const ASN1_TIME* t) {
  struct tm tm {};
  // ASN1_TIME_to_tm takes both UTCTime and GeneralizedTime. tm_year counts from 1900 and tm_mon
  // from 0, hence the +1900 and +1 below.
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return {};
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string AlgorithmText(const ASN1_OBJECT* obj) {
  const int nid = OBJ_obj2nid(obj);
  // A known NID gives its long name, which is what EVP_get_digestbyname looks up later. Otherwise
  // the dotted OID is used, and "" when even that fails.
  if (nid != NID_undef) return OBJ_nid2ln(nid);
  char text[80];
  return OBJ_obj2txt(text, sizeof text, obj, 1) > 0 ? text : "";
}

CertificateFacts CertificateOf(X509* x) {
  CertificateFacts c;
  c.subject = NameText(X509_get_subject_name(x));
  c.issuer = NameText(X509_get_issuer_name(x));
  c.serial = SerialText(X509_get0_serialNumber(x));
  c.notBefore = TimeText(X509_get0_notBefore(x));
  c.notAfter = TimeText(X509_get0_notAfter(x));
  // The key is borrowed from the certificate and not freed here. It is shown as type name and bit
  // size, with "?" when the type has no name.
  if (EVP_PKEY* key = X509_get0_pubkey(x)) {
    const char* type = EVP_PKEY_get0_type_name(key);
    c.key = std::string(type ? type : "?") + " " + std::to_string(EVP_PKEY_get_bits(key));
  }
  return c;
}

// The DER of an ASN1_TYPE that holds a SEQUENCE, or empty.
std::span<const uint8_t> SequenceDer(const ASN1_TYPE* t) {
  // The sequence holds the whole DER of the SEQUENCE, tag and length included. That is why it can
  // be fed to d2i, and why ReadIndirectData strips the header itself.
  if (t == nullptr || t->type != V_ASN1_SEQUENCE || t->value.sequence == nullptr) return {};
  return {t->value.sequence->data, static_cast<size_t>(t->value.sequence->length)};
}

std::string SigningTimeOf(PKCS7_SIGNER_INFO* si) {
  const ASN1_TYPE* t = PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime);
  if (t == nullptr) return {};
  // Only these two time types are read; any other type yields "".
  if (t->type == V_ASN1_UTCTIME || t->type == V_ASN1_GENERALIZEDTIME) return TimeText(t->value.utctime);
  return {};
}

// The signed digest of an SpcIndirectDataContent (its DigestInfo, the second
// element) and the content octets its messageDigest covers.
bool ReadIndirectData(PKCS7* p7, SignatureFacts& facts, std::span<const uint8_t>& contentOctets) {
  PKCS7* contents = p7->d.sign->contents;
  // Any content other than SpcIndirectDataContent leaves decoded false.
  if (contents == nullptr || !IsOid(contents->type, kSpcIndirectData)) {
    facts.error = "the signed content is not SpcIndirectDataContent";
    return false;
  }
  const std::span<const uint8_t> der = SequenceDer(contents->d.other);
  if (der.empty()) {
    facts.error = "SpcIndirectDataContent is not a SEQUENCE";
    return false;
  }
  const unsigned char* p = der.data();
  SeqPtr seq(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size())));
  // At least two elements are required, because element 1 is the DigestInfo. Element 0 is not read
  // here.
  if (!seq || sk_ASN1_TYPE_num(seq.get()) < 2) {
    facts.error = "SpcIndirectDataContent could not be decoded";
    return false;
  }
  const std::span<const uint8_t> digestInfo = SequenceDer(sk_ASN1_TYPE_value(seq.get(), 1));
  p = digestInfo.data();
  SigPtr sig(digestInfo.empty() ? nullptr : d2i_X509_SIG(nullptr, &p, static_cast<long>(digestInfo.size())));
  if (!sig) {
    facts.error = "the DigestInfo could not be decoded";
    return false;
  }
  const X509_ALGOR* alg = nullptr;
  const ASN1_OCTET_STRING* digest = nullptr;
  X509_SIG_get0(sig.get(), &alg, &digest);
  const ASN1_OBJECT* algObj = nullptr;
  X509_ALGOR_get0(&algObj, nullptr, nullptr, alg);
  facts.digestAlgorithm = AlgorithmText(algObj);
  // These are the name that Signatures.cpp resolves and the octets it compares with the file's own
  // digest.
  facts.signedDigest.assign(digest->data, digest->data + digest->length);

  // messageDigest covers the SEQUENCE's contents, without its tag and length.
  p = der.data();
  long length = 0;
  int tag = 0, cls = 0;
  // ASN1_get_object moves p past the tag and length. Its result carries the 0x80 bit on a parse
  // error. In that case, or with a negative or overlong length, contentOctets stays empty and
  // CheckSigner skips the messageDigest check, yet the function still succeeds.
  const int r = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(der.size()));
  if ((r & 0x80) == 0 && length >= 0 && p + length <= der.data() + der.size())
    contentOctets = {p, static_cast<size_t>(length)};
  return true;
}

void CheckSigner(PKCS7_SIGNER_INFO* si, X509* cert, std::span<const uint8_t> contentOctets, SignatureFacts& facts) {
  // This is the signer's own digest algorithm, which need not be the one named in the DigestInfo.
  const EVP_MD* md = EVP_get_digestbyobj(si->digest_alg->algorithm);
  if (md == nullptr) {
    facts.signatureProblem = "unknown digest algorithm";
    return;
  }
  // messageDigest against the content.
  if (const ASN1_OCTET_STRING* attr = PKCS7_digest_from_attributes(PKCS7_get_signed_attributes(si));
      attr != nullptr && !contentOctets.empty()) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(contentOctets.data(), contentOctets.size(), d, &n, md, nullptr) == 1)
      facts.contentDigestMatches = static_cast<int>(n) == attr->length && std::memcmp(d, attr->data, n) == 0;
  }
  if (cert == nullptr) {
    facts.signatureProblem = "the signer's certificate is not in the signature";
    return;
  }
  // Without signed attributes there is nothing this code verifies, so signatureVerified stays
  // false.
  if (si->auth_attr == nullptr || sk_X509_ATTRIBUTE_num(si->auth_attr) == 0) {
    facts.signatureProblem = "no signed attributes";
    return;
  }
  unsigned char* attrs = nullptr;
  // Re-encodes the attributes through PKCS7_ATTR_VERIFY, which gives the SET OF encoding the
  // signature covers rather than the implicit tag they carry inside SignerInfo.
  const int attrsLen = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(si->auth_attr), &attrs, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  if (attrsLen <= 0) {
    facts.signatureProblem = "the signed attributes could not be encoded";
    return;
  }
  MdCtxPtr ctx(EVP_MD_CTX_new());
  EVP_PKEY* key = X509_get0_pubkey(cert);
  // A missing context or key, or a failed init, yields -1 and is reported like a failed
  // verification. Only a result of 1 counts as verified.
  const int ok = ctx && key && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) == 1
                     ? EVP_DigestVerify(ctx.get(), si->enc_digest->data, static_cast<size_t>(si->enc_digest->length),
                                        attrs, static_cast<size_t>(attrsLen))
                     : -1;
  // Freed on the one path that allocated it, before the result is recorded.
  OPENSSL_free(attrs);
  facts.signatureVerified = ok == 1;
  if (ok != 1) facts.signatureProblem = "the signature does not verify with the signer certificate's key";
}

void ReadUnsignedAttributes(PKCS7_SIGNER_INFO* si, SignatureFacts& facts, int depth, int& nestedBudget) {
  STACK_OF(X509_ATTRIBUTE)* attrs = PKCS7_get_attributes(si);
  // Every value of every unsigned attribute is examined, but only SEQUENCE values are read.
  // Counter-signatures are matched by NID; timestamps and nested signatures are matched by dotted
  // OID.
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs); ++i) {
    X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, i);
    const ASN1_OBJECT* obj = X509_ATTRIBUTE_get0_object(attr);
    const int nid = OBJ_obj2nid(obj);
    for (int k = 0; k < X509_ATTRIBUTE_count(attr); ++k) {
      const std::span<const uint8_t> der = SequenceDer(X509_ATTRIBUTE_get0_type(attr, k));
      if (der.empty()) continue;
      const unsigned char* p = der.data();
      if (nid == NID_pkcs9_countersignature) {
        // A PKCS#9 counter-signature is itself a SignerInfo. Only its issuer, serial and signing
        // time are recorded; its signature is not checked.
        SignerInfoPtr cs(d2i_PKCS7_SIGNER_INFO(nullptr, &p, static_cast<long>(der.size())));
        if (!cs) continue;
        CounterSignature c;
        c.kind = CounterSignature::kPkcs9;
        c.issuer = NameText(cs->issuer_and_serial->issuer);
        c.serial = SerialText(cs->issuer_and_serial->serial);
        c.time = SigningTimeOf(cs.get());
        facts.counterSignatures.push_back(std::move(c));
      } else if (IsOid(obj, kRfc3161Timestamp)) {
        Pkcs7Ptr ts(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
        // A token that does not decode, or is not SignedData, is dropped without a record.
        if (!ts || !PKCS7_type_is_signed(ts.get())) continue;
        CounterSignature c;
        c.kind = CounterSignature::kRfc3161;
        // Only the token's first signer is read.
        if (STACK_OF(PKCS7_SIGNER_INFO)* sis = PKCS7_get_signer_info(ts.get()); sk_PKCS7_SIGNER_INFO_num(sis) > 0) {
          PKCS7_SIGNER_INFO* tsi = sk_PKCS7_SIGNER_INFO_value(sis, 0);
          c.issuer = NameText(tsi->issuer_and_serial->issuer);
          c.serial = SerialText(tsi->issuer_and_serial->serial);
        }
        // The TSTInfo is an OCTET STRING inside the content.
        PKCS7* inner = ts->d.sign->contents;
        const ASN1_TYPE* content = inner ? inner->d.other : nullptr;
        // Without an OCTET STRING content the time stays empty, but the counter-signature is still
        // recorded.
        if (content != nullptr && content->type == V_ASN1_OCTET_STRING) {
          const unsigned char* q = content->value.octet_string->data;
          TstPtr tst(d2i_TS_TST_INFO(nullptr, &q, content->value.octet_string->length));
          if (tst) c.time = TimeText(TS_TST_INFO_get_time(tst.get()));
        }
        facts.counterSignatures.push_back(std::move(c));
      } else if (IsOid(obj, kNestedSignature)) {
        // One not followed is counted, so that the output says why the walk stopped.
        if (depth <= 0 || nestedBudget <= 0) {
          if (facts.nestedEnd == SignatureFacts::kAllNested)
            facts.nestedEnd = depth <= 0 ? SignatureFacts::kTooDeep : SignatureFacts::kTooMany;
          ++facts.nestedNotRead;
          continue;
        }
        // The budget is shared by reference across the whole record, so siblings and their
        // descendants draw from the same kMaxNestedSignatures.
        --nestedBudget;
        facts.nested.push_back(Decode(der, depth - 1, nestedBudget));
      }
    }
  }
}

SignatureFacts Decode(std::span<const uint8_t> der, int depth, int& nestedBudget) {
  SignatureFacts facts;
  // The size is checked before any parsing.
  if (der.size() > kMaxSignedDataSize) {
    facts.error = "too large to decode";
    return facts;
  }
  const unsigned char* p = der.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (!p7) {
    facts.error = "not a PKCS#7 structure";
    return facts;
  }
  if (!PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) {
    facts.error = "not PKCS#7 SignedData";
    return facts;
  }
  std::span<const uint8_t> contentOctets;
  if (!ReadIndirectData(p7.get(), facts, contentOctets)) return facts;
  // From here on, decoded stays true even when the signer is missing or fails to verify; those
  // show in signatureProblem instead.
  facts.decoded = true;

  STACK_OF(X509)* certs = p7->d.sign->cert;
  for (int i = 0; i < sk_X509_num(certs); ++i) facts.certificates.push_back(CertificateOf(sk_X509_value(certs, i)));

  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
  if (sk_PKCS7_SIGNER_INFO_num(signers) < 1) {
    facts.signatureProblem = "no signer";
    return facts;
  }
  // Only the first signer is read and checked.
  PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  facts.hasSigner = true;
  facts.signerIssuer = NameText(si->issuer_and_serial->issuer);
  facts.signerSerial = SerialText(si->issuer_and_serial->serial);
  facts.signerDigestAlgorithm = AlgorithmText(si->digest_alg->algorithm);
  // The certificate is found by issuer and serial. The loop then records its index by pointer
  // identity, leaving -1 when no certificate matched.
  X509* cert = X509_find_by_issuer_and_serial(certs, si->issuer_and_serial->issuer, si->issuer_and_serial->serial);
  for (int i = 0; cert != nullptr && i < sk_X509_num(certs); ++i)
    if (sk_X509_value(certs, i) == cert) facts.signerCertificate = i;
  CheckSigner(si, cert, contentOctets, facts);
  // Must run before the signing-time fallback below, because that fallback reads the
  // counterSignatures this call fills.
  ReadUnsignedAttributes(si, facts, depth, nestedBudget);
  facts.signingTime = SigningTimeOf(si);
  // Takes the first counter-signature, in attribute order, that carries a time.
  if (facts.signingTime.empty())
    for (const CounterSignature& c : facts.counterSignatures)
      if (!c.time.empty()) {
        facts.signingTime = c.time;
        break;
      }
  return facts;
}

}  // namespace

SignatureFacts DecodeSignedData(std::span<const uint8_t> der, int depth) {
  // Each call starts a fresh budget, so every record gets its own kMaxNestedSignatures.
  int nestedBudget = kMaxNestedSignatures;
  return Decode(der, depth, nestedBudget);
}

const char* NestedEndText(SignatureFacts::NestedEnd end) {
  switch (end) {
    case SignatureFacts::kAllNested: return "complete";
    case SignatureFacts::kTooDeep: return "too deep";
    case SignatureFacts::kTooMany: return "too many";
  }
  // Reached only for a value outside the enum.
  return "";
}
