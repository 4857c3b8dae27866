// A signed file's certificates (of every signature, nested ones after their
// parent) and, beside them, the Authenticode verdict and what it rests on.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// The signature facts as fields, nested ones indented by their depth.
void SignatureFields(const CheckedSignature& s, const std::string& indent, PartFields& out) {
  const SignatureFacts& f = s.facts;
  // An undecoded signature gives one field holding its error and nothing else, not even its nested
  // signatures.
  if (!f.decoded) {
    out.push_back({indent + "Signature", "not decoded: " + f.error});
    return;
  }
  out.push_back({indent + "Digest algorithm", f.digestAlgorithm});
  out.push_back({indent + "Signed digest", hex::Bytes(f.signedDigest)});
  // Shows the file digest as computed, or the reason it could not be computed.
  out.push_back({indent + "File digest", s.fileDigest.computed ? hex::Bytes(s.fileDigest.digest) : s.fileDigest.why});
  out.push_back({indent + "Digest matches", s.digestMatches ? "yes" : "no"});
  // "no" is followed by ": " and the problem text, but only when a problem was recorded.
  out.push_back({indent + "Signer signature verified",
                 f.signatureVerified ? "yes" : "no" + (f.signatureProblem.empty() ? "" : ": " + f.signatureProblem)});
  if (f.hasSigner) {
    // signerCertificate indexes this signature's own certificate list. When it is negative or out
    // of range, the signer is shown by issuer and serial instead of a subject.
    const bool known = f.signerCertificate >= 0 && static_cast<size_t>(f.signerCertificate) < f.certificates.size();
    out.push_back({indent + "Signer", known ? f.certificates[static_cast<size_t>(f.signerCertificate)].subject
                                            : f.signerIssuer + " " + f.signerSerial});
  }
  if (!f.signingTime.empty()) out.push_back({indent + "Signing time", f.signingTime});
  // Each counter-signature is labeled as an RFC 3161 timestamp or as a plain counter-signature.
  // Its time is appended after a comma when it is known.
  for (const CounterSignature& c : f.counterSignatures)
    out.push_back({indent + (c.kind == CounterSignature::kRfc3161 ? "Timestamp (RFC 3161)" : "Counter-signature"),
                   c.issuer + (c.time.empty() ? "" : ", " + c.time)});
  // Each nested signature gets a heading field, then its own fields four spaces further in. The
  // recursion indents deeper signatures by depth.
  for (const CheckedSignature& n : s.nested) {
    out.push_back({indent + "Nested signature", ""});
    SignatureFields(n, indent + "    ", out);
  }
  // When not every nested signature was read, shows how many were skipped and why the reading
  // stopped.
  if (f.nestedEnd != SignatureFacts::kAllNested)
    out.push_back({indent + "Nested signatures not read", Dec(f.nestedNotRead) + " (" + NestedEndText(f.nestedEnd) + ")"});
}

PartFields Summary(const PartQuery& q) {
  const TrustFacts& t = q.parts.facts.trust;
  return {{"Table offset", H64(t.table.offset)},
          {"Table size", H32(t.table.size)},
          {"Records", Dec(t.table.certificates.size())},
          {"Verdict", TrustVerdictName(t.verdict)}};
}

PartBytes Bytes(const PartQuery& q) { return {q.parts.facts.trust.table.offset, q.parts.facts.trust.table.size}; }

// Builds a Field|Value table. It starts with the verdict and scope, then one line per
// certificate-table record (offset, length, revision, type, and ", cut" when the record was cut),
// then every signature's fields in order.
PartRows AuthenticodeRows(const PartQuery& q) {
  const TrustFacts& t = q.parts.facts.trust;
  PartFields f = {{"Verdict", TrustVerdictName(t.verdict)}, {"Scope", kTrustScope}};
  for (const WinCertificate& w : t.table.certificates)
    f.push_back({"Record", H64(w.offset) + ", " + H32(w.length) + " bytes, " + CertificateRevisionName(w.revision) + " " +
                               CertificateTypeName(w.type) + (w.cut ? ", cut" : "")});
  for (const CheckedSignature& s : t.signatures) SignatureFields(s, "", f);
  return FieldRows(std::move(f));
}

// This kind has no list function: List below adds it next to the certificates, and it shares their
// summary and bytes.
const PartKind kAuthenticode{
    .columns = kFieldColumns,
    .rows = AuthenticodeRows,
    .summary = Summary,
    .bytes = Bytes,
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  // An unsigned image lists neither entry. Any other verdict lists both, even when no certificate
  // was found, which shows as "Certificates (0)".
  if (d.facts.trust.verdict == TrustFacts::kUnsigned) return;
  out.Add(self, "Certificates (" + Dec(d.certificates.size()) + ")");
  out.Add(kAuthenticode, "Authenticode");
}

PartRows Rows(const PartQuery& q) {
  PartRows rows;
  // One row per certificate, in the order of the parts' certificate list, which covers every
  // signature with nested ones after their parent.
  for (const CertificateFacts* c : q.parts.certificates)
    rows.push_back({c->subject, c->issuer, c->serial, c->notBefore, c->notAfter, c->key});
  return rows;
}

PartFields Details(const PartQuery& q, size_t row) {
  // A row past the end gives no details rather than reading out of range.
  if (row >= q.parts.certificates.size()) return {};
  const CertificateFacts& c = *q.parts.certificates[row];
  return {{"Subject", c.subject}, {"Issuer", c.issuer},       {"Serial", c.serial},
          {"Not before", c.notBefore}, {"Not after", c.notAfter}, {"Key", c.key}};
}

}  // namespace

extern const PartKind kSignaturePart{
    .directory = DirectoryIndex::kCertificate,
    .columns = {"Subject|Issuer|Serial|NotBefore|NotAfter|Key", 0},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .details = Details,
    .bytes = Bytes,
};
