/*
 * Writes what a PE image's object says of its origin and trust through JsonWriter. Each member is
 * null when the image lacks the thing; otherwise it is an object built from ImageFacts gathered
 * beforehand, and only the findings are computed here. The certificate records, Rich entries and
 * anomalies are tables that the output bound can cut. WriteNullProvenanceMembers writes the same
 * six keys as null, and WriteSectionEntropy writes one section's entropy record.
 */
#include "ProvenanceJson.h"

#include <string>
#include <vector>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "walk/Overlay.h"

namespace {

// What the verdict rests on, and what it does not.
constexpr const char* kChecked[] = {
    "the file's Authenticode digest against the signed digest",
    "the signed attributes' messageDigest against the signed content",
    "the signer's signature over its signed attributes, with its certificate's key",
};
constexpr const char* kNotChecked[] = {
    "a chain to a trusted root (this machine's trust store is not the platform's)",
    "revocation",
    "the certificates' validity at the signing time",
};

// Turns an empty text into null, so these fields never read "". It returns the writer so a call
// can be chained, as it is after "time".
JsonWriter& TextOrNull(JsonWriter& w, const std::string& text) { return text.empty() ? w.Null() : w.String(text); }

void WriteCertificates(JsonWriter& w, const CertificateTable& t) {
  if (t.end == CertificateTable::kNone) {
    w.Null();
    return;
  }
  // The entry's VirtualAddress is a file offset here.
  w.BeginObject();
  WriteDirectoryPlace(w, t.offset, t.size, std::nullopt, CertificateTableEndText(t.end));
  w.BeginTable("records");
  // Each record is one row. The raw dwLength, wRevision and wCertificateType are always written,
  // and the names beside them are null when empty.
  for (const WinCertificate& c : t.certificates) {
    if (!w.Row()) break;
    w.BeginObject()
        .Field("offset", c.offset)
        .Field("dwLength", c.length)
        .Field("wRevision", c.revision)
        .Field("wCertificateType", c.type);
    TextOrNull(w.Key("revision"), CertificateRevisionName(c.revision));
    TextOrNull(w.Key("type"), CertificateTypeName(c.type));
    w.Field("dataOffset", c.dataOffset).Field("dataSize", c.dataSize).Key("cut").Bool(c.cut).EndObject();
  }
  w.EndTable().EndObject();
}

void WriteSigner(JsonWriter& w, const SignatureFacts& f) {
  if (!f.hasSigner) {
    w.Null();
    return;
  }
  // The signer's certificate is known only by an index into the list. With -1, or with one past
  // the end, subject and certificate are null while issuer and serial are still written.
  const bool known = f.signerCertificate >= 0 && size_t(f.signerCertificate) < f.certificates.size();
  w.BeginObject();
  w.Key("subject");
  known ? w.String(f.certificates[size_t(f.signerCertificate)].subject) : w.Null();
  w.Field("issuer", f.signerIssuer).Field("serial", f.signerSerial).Key("certificate");
  known ? w.Number(uint64_t(f.signerCertificate)) : w.Null();
  TextOrNull(w.Key("digestAlgorithm"), f.signerDigestAlgorithm);
  w.EndObject();
}

// The members of one checked signature (without its braces: the first one's
// are the authenticode object's own).
void WriteSignatureMembers(JsonWriter& w, const CheckedSignature& s) {
  const SignatureFacts& f = s.facts;
  w.Field("record", s.record).Key("decoded").Bool(f.decoded);
  TextOrNull(w.Key("error"), f.error);
  TextOrNull(w.Key("digestAlgorithm"), f.digestAlgorithm);
  w.Key("signedDigest");
  // The signed digest exists only once the signature is decoded. Both digests are lower-case hex,
  // and null when absent.
  f.decoded ? w.String(hex::Bytes(f.signedDigest, hex::Case::kLower)) : w.Null();
  w.Key("computedDigest");
  s.fileDigest.computed ? w.String(hex::Bytes(s.fileDigest.digest, hex::Case::kLower)) : w.Null();
  // The problem is null whenever a digest was computed, and also when none was computed but no
  // reason was given.
  TextOrNull(w.Key("computedDigestProblem"), s.fileDigest.computed ? std::string() : s.fileDigest.why);
  // These three flags answer the three items of kChecked, in their order.
  w.Key("digestMatches").Bool(s.digestMatches);
  w.Key("contentDigestMatches").Bool(f.contentDigestMatches);
  w.Key("signatureVerified").Bool(f.signatureVerified);
  TextOrNull(w.Key("signatureProblem"), f.signatureProblem);
  WriteSigner(w.Key("signer"), f);
  TextOrNull(w.Key("signingTime"), f.signingTime);
  w.Key("certificates").BeginArray();
  for (const CertificateFacts& c : f.certificates) {
    w.BeginObject()
        .Field("subject", c.subject)
        .Field("issuer", c.issuer)
        .Field("serial", c.serial)
        .Field("notBefore", c.notBefore)
        .Field("notAfter", c.notAfter)
        .Field("key", c.key)
        .EndObject();
  }
  w.EndArray().Key("counterSignatures").BeginArray();
  for (const CounterSignature& c : f.counterSignatures) {
    w.BeginObject().Field("kind", c.kind == CounterSignature::kRfc3161 ? "rfc3161" : "pkcs9");
    w.Field("issuer", c.issuer).Field("serial", c.serial);
    TextOrNull(w.Key("time"), c.time).EndObject();
  }
  w.EndArray().Key("nested").BeginArray();
  // Nested signatures get the same members recursively, each in braces of its own, since only the
  // first signature's braces belong to the caller.
  for (const CheckedSignature& n : s.nested) {
    w.BeginObject();
    WriteSignatureMembers(w, n);
    w.EndObject();
  }
  w.EndArray();
  w.Field("nestedEnd", JsonEnumName(NestedEndText(f.nestedEnd))).Field("nestedNotRead", f.nestedNotRead);
}

// An unsigned image gets null. Otherwise the first signature is "signature" and the rest go to
// "otherSignatures", starting at index 1. With three signatures, [0] is the signature and [1] and
// [2] are the others; with none, "signature" is null and the array is empty.
void WriteAuthenticode(JsonWriter& w, const TrustFacts& trust) {
  if (trust.verdict == TrustFacts::kUnsigned) {
    w.Null();
    return;
  }
  w.BeginObject().Field("verdict", JsonEnumName(TrustVerdictName(trust.verdict)));
  w.Key("checked").BeginArray();
  for (const char* c : kChecked) w.String(c);
  w.EndArray().Key("notChecked").BeginArray();
  for (const char* c : kNotChecked) w.String(c);
  w.EndArray().Key("signature");
  if (trust.signatures.empty()) {
    w.Null();
  } else {
    w.BeginObject();
    WriteSignatureMembers(w, trust.signatures.front());
    w.EndObject();
  }
  w.Key("otherSignatures").BeginArray();
  for (size_t i = 1; i < trust.signatures.size(); ++i) {
    w.BeginObject();
    WriteSignatureMembers(w, trust.signatures[i]);
    w.EndObject();
  }
  w.EndArray().EndObject();
}

void WriteRich(JsonWriter& w, const RichHeader& rich) {
  if (rich.state == RichHeader::kNone) {
    w.Null();
    return;
  }
  // Any state other than kFound and kNone is written as "noStart". In that case offset and
  // computedChecksum are null and checksumMatches is false, whatever the stored flag says.
  // richOffset, the key and the padding flag are written in every state.
  const bool found = rich.state == RichHeader::kFound;
  w.BeginObject().Field("state", found ? "found" : "noStart").Key("offset");
  found ? w.Number(rich.offset) : w.Null();
  // The key is written twice: as a number, and as keyHex in the "0x" form.
  w.Field("richOffset", rich.richOffset).Field("key", rich.key).Key("keyHex").Hex(rich.key);
  w.Key("computedChecksum");
  found ? w.Number(rich.computedChecksum) : w.Null();
  w.Key("checksumMatches").Bool(found && rich.checksumMatches);
  w.Key("paddingIsZero").Bool(rich.paddingIsZero);
  w.BeginTable("entries");
  for (const RichEntry& e : rich.entries) {
    if (!w.Row()) break;
    const char* name = RichProductName(e.productId);
    w.BeginObject().Field("productId", e.productId).Field("build", e.build).Field("count", e.count).Key("product");
    name ? w.String(name) : w.Null();
    w.EndObject();
  }
  w.EndTable().EndObject();
}

void WriteChecksum(JsonWriter& w, const ChecksumFact& c) {
  if (c.state == ChecksumFact::kAbsent) {
    w.Null();
    return;
  }
  w.BeginObject()
      .Field("stored", c.stored)
      .Field("computed", c.computed)
      .Field("verdict", ChecksumStateName(c.state))
      .Field("fieldOffset", c.fieldOffset)
      .EndObject();
}

void WriteOverlay(JsonWriter& w, const Overlay& o) {
  if (!o.present) {
    w.Null();
    return;
  }
  w.BeginObject().Field("offset", o.offset).Field("size", o.size).Key("kind");
  // kind is null for kUnknown rather than a name.
  o.kind == Overlay::kUnknown ? w.Null() : w.String(JsonEnumName(OverlayKindName(o.kind)));
  w.Key("holdsCertificateTable").Bool(o.holdsCertificateTable);
  w.Key("afterSymbolTable").Bool(o.afterSymbolTable);
  w.Key("entropy").Real(o.entropy).EndObject();
}

// The member "anomalies".
void WriteAnomalies(JsonWriter& w, const std::vector<Finding>& findings) {
  // Here the key "anomalies" comes from BeginTable, not from the caller. offset and rva are both
  // always present; at most one of them is a number, and both are null for a finding placed in
  // neither.
  w.BeginTable("anomalies");
  for (const Finding& f : findings) {
    if (!w.Row()) break;
    w.BeginObject().Field("id", f.id).Field("severity", SeverityName(f.severity)).Field("message", f.message);
    w.Key("offset");
    f.place == Finding::kOffset ? w.Number(f.at) : w.Null();
    w.Key("rva");
    f.place == Finding::kRva ? w.Number(f.at) : w.Null();
    w.EndObject();
  }
  w.EndTable();
}

// Must list the keys WriteProvenanceMembers writes, in its order, so an object that is not PE has
// the same members.
constexpr const char* kMembers[] = {"certificates", "authenticode", "richHeader", "checksum", "overlay", "anomalies"};

}  // namespace

void WriteProvenanceMembers(JsonWriter& w, const CPeParser& parser, const ImageFacts& facts, int64_t now) {
  WriteCertificates(w.Key("certificates"), facts.trust.table);
  WriteAuthenticode(w.Key("authenticode"), facts.trust);
  WriteRich(w.Key("richHeader"), facts.rich);
  WriteChecksum(w.Key("checksum"), facts.checksum);
  WriteOverlay(w.Key("overlay"), facts.overlay);
  // The findings are computed here, from the facts and `now`, and written as they come.
  WriteAnomalies(w, FindAnomalies(parser, facts, now));
}

void WriteNullProvenanceMembers(JsonWriter& w) {
  for (const char* key : kMembers) w.Key(key).Null();
}

// An index past the records gives null. A record gives bitsPerByte null when no entropy was taken;
// its measured, cut and overBudget flags are always written.
void WriteSectionEntropy(JsonWriter& w, const std::vector<SectionEntropy>& entropy, size_t i) {
  if (i >= entropy.size()) {
    w.Null();
    return;
  }
  const SectionEntropy& e = entropy[i];
  w.BeginObject().Key("bitsPerByte");
  e.entropy ? w.Real(*e.entropy) : w.Null();
  w.Field("measured", e.measured).Key("cut").Bool(e.cut).Key("overBudget").Bool(e.overBudget).EndObject();
}
