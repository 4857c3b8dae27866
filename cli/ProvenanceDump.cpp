// The provenance and findings sections of quillet-dump's text.
#include "ProvenanceDump.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "TerminalText.h"
#include "check/Findings.h"
#include "text/TableText.h"
#include "walk/Overlay.h"

namespace {

std::string Hex(uint64_t v) { return CPeParser::Hex64(v); }

// An entropy with three decimals, so 6.2 gives "6.200". snprintf cuts anything longer than the 16
// bytes rather than overrun them.
std::string Bits(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

void PrintSignature(Out& out, const CheckedSignature& s, const std::string& indent) {
  const SignatureFacts& f = s.facts;
  // A signature that could not be decoded gets one line with its error and none of the facts
  // below.
  if (!f.decoded) {
    out.Line(indent + TabLine({"signature", "not decoded", f.error}));
    return;
  }
  out.Line(indent + TabLine({"digest algorithm", f.digestAlgorithm}));
  out.Line(indent + TabLine({"signed digest", hex::Bytes(f.signedDigest)}));
  // The file digest column holds the computed digest, or the reason it could not be computed.
  out.Line(indent + TabLine({"file digest", s.fileDigest.computed ? hex::Bytes(s.fileDigest.digest) : s.fileDigest.why}));
  out.Line(indent + TabLine({"digest matches", s.digestMatches ? "yes" : "no"}));
  out.Line(indent + TabLine({"signature verified", f.signatureVerified ? "yes" : "no", f.signatureProblem}));
  out.Line(indent + TabLine({"signer", f.signerIssuer, f.signerSerial}));
  if (!f.signingTime.empty()) out.Line(indent + TabLine({"signing time", f.signingTime}));
  for (const CertificateFacts& c : f.certificates)
    out.Line(indent + TabLine({"certificate", c.subject, c.issuer, c.serial, c.notBefore, c.notAfter, c.key}));
  for (const CounterSignature& c : f.counterSignatures)
    out.Line(indent + TabLine({c.kind == CounterSignature::kRfc3161 ? "timestamp (RFC 3161)" : "counter-signature",
                               c.issuer, c.serial, c.time}));
  // Each nested signature is printed by this same function one tab deeper, so its lines sit under
  // the "nested signature" line that introduces it, to any depth.
  for (const CheckedSignature& n : s.nested) {
    out.Line(indent + "nested signature");
    PrintSignature(out, n, indent + "\t");
  }
  // Nested signatures not followed, and why.
  if (f.nestedEnd != SignatureFacts::kAllNested)
    out.Line(indent + TabLine({"nested signatures not read", std::to_string(f.nestedNotRead), NestedEndText(f.nestedEnd)}));
}

}  // namespace

// Prints the sections in a fixed order, each header line even when its section is empty. The
// tables among them go through BeginTable and Row, so the output bound cuts their rows and marks
// the cut, but plain Line output is never refused.
void PrintProvenance(Out& out, const CPeParser& parser, const FileMeasures* measured) {
  // The clock is read once, so every finding is judged against the same moment.
  const int64_t now = std::time(nullptr);
  // A file that is not a PE image gets none of these sections, not even their headers.
  if (!parser.HoldsPeImage()) return;
  const ImageFacts facts = ReadImageFacts(parser, measured);

  out.Line("[Checksum]");
  if (facts.checksum.state != ChecksumFact::kAbsent)
    out.Line(TabLine({Hex(facts.checksum.stored), Hex(facts.checksum.computed), ChecksumStateName(facts.checksum.state)}));

  out.Line("[Rich]");
  if (facts.rich.state == RichHeader::kFound) {
    out.Line(TabLine({"key", Hex(facts.rich.key), "checksum", Hex(facts.rich.computedChecksum),
                      facts.rich.checksumMatches ? "matches" : "differs"}));
    out.BeginTable();
    for (const RichEntry& e : facts.rich.entries) {
      const char* name = RichProductName(e.productId);
      if (!out.Row(TabLine({hex::Fixed(e.productId, 4), std::to_string(e.build), std::to_string(e.count),
                            name ? name : ""})))
        break;
    }
    out.EndTable();
  }

  out.Line("[Overlay]");
  const Overlay& overlay = facts.overlay;
  if (overlay.present)
    out.Line(TabLine({Hex(overlay.offset), Hex(overlay.size), OverlayKindName(overlay.kind), Bits(overlay.entropy)}));

  out.Line("[Entropy]");
  out.BeginTable();
  for (size_t i = 0; i < facts.entropy.size(); ++i) {
    // Record i belongs to section header i. That header must exist for every record, since its
    // name is read through the pointer.
    const IMAGE_SECTION_HEADER* s = parser.GetSectionHeader(static_cast<int>(i));
    const SectionEntropy& e = facts.entropy[i];
    if (!out.Row(TabLine({DecodeCp936(CPeParser::SectionNameText(*s)), e.entropy ? Bits(*e.entropy) : "",
                          e.cut ? "cut at the end of the file" : ""})))
      break;
  }
  out.EndTable();

  out.Line("[Certificates]");
  const TrustFacts& trust = facts.trust;
  if (trust.verdict != TrustFacts::kUnsigned) {
    out.Line(TabLine({"verdict", TrustVerdictName(trust.verdict)}));
    out.Line(TabLine({"scope", kTrustScope}));
    out.BeginTable();
    for (const WinCertificate& w : trust.table.certificates)
      if (!out.Row(TabLine({"record", Hex(w.offset), Hex(w.length), CertificateRevisionName(w.revision),
                            CertificateTypeName(w.type), w.cut ? "cut" : ""})))
        break;
    out.EndTable();
    // Signatures are printed with Line after the records table closes. The bound therefore never
    // stops them, though their bytes still count against it.
    for (const CheckedSignature& s : trust.signatures) PrintSignature(out, s, "\t");
  }

  out.Line("[Anomalies]");
  out.BeginTable();
  for (const Finding& f : FindAnomalies(parser, facts, now)) {
    // The place column reads "offset " or "RVA " followed by the address, or stays empty for a
    // finding placed in neither.
    const std::string place = f.place == Finding::kOffset ? "offset " + Hex(f.at)
                              : f.place == Finding::kRva  ? "RVA " + Hex(f.at)
                                                          : std::string();
    if (!out.Row(TabLine({SeverityName(f.severity), f.id, place, f.message}))) break;
  }
  out.EndTable();
}
