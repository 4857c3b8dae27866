/*
 * Runs every directory walk of a PE image once into a DirectoryParts and lays out a flat list of
 * parts, each parent before its children. Each part has a kind, an arg (a guard table's index, a
 * delay descriptor's index or a block's first row) and a PartTable that picks its columns through
 * ColumnsOf. RowsOf, SummaryOf, DetailsOf and BytesOf each switch on the part's kind to give text
 * rows, labelled fields or a file range from the stored walks. Exception and COFF tables longer
 * than kBlockRows are split into child blocks, whose entries are read from the file only when a
 * block is shown.
 */
#include "DirectoryParts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "format/PeParser.h"
#include "text/DirectoryCells.h"
#include "text/TableText.h"

namespace {

using P = DirectoryPart;

std::string H8(uint8_t v) { return CPeParser::Hex8(v); }
// Four hex digits, zero-filled, for 16-bit values.
std::string H16(uint16_t v) { return hex::Fixed(v, 4); }
using dircell::Dec;
using dircell::H32;
using dircell::H64;
using dircell::Join;
using dircell::Name;

std::string Named(const std::string& value, const std::string& names) {
  // The value alone when no names apply; otherwise the names follow it in parentheses.
  return names.empty() ? value : value + " (" + names + ")";
}

// Two decimals: an entropy of 7.996 shows as "8.00".
std::string Bits(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// The section that holds an RVA, by its stored name; "" when none does.
std::string SectionOf(const CPeParser& parser, uint64_t rva) {
  // A negative index means no section holds the RVA, which gives the empty text.
  const int i = parser.SectionHolding(rva);
  if (i < 0) return std::string();
  return DecodeCp936(CPeParser::SectionNameText(*parser.GetSectionHeader(i)));
}

// The guard tables of a load configuration, in the order of their parts.
struct GuardTableInfo {
  const char* label;
  // A pointer to the member, so one table lists both the label and which GuardTable of a
  // LoadConfig it names.
  GuardTable LoadConfig::*table;
};
// The position in this array is the arg a guard table part stores, and GuardOf reads it back.
constexpr std::array<GuardTableInfo, 5> kGuardTables = {{
    {"SafeSEH Handlers", &LoadConfig::seHandlers},
    {"CFG Functions", &LoadConfig::guardCFFunctions},
    {"CFG IAT Entries", &LoadConfig::guardAddressTakenIat},
    {"CFG Long Jump Targets", &LoadConfig::guardLongJumpTargets},
    {"EH Continuations", &LoadConfig::guardEHContinuations},
}};

const GuardTable& GuardOf(const DirectoryParts& d, uint64_t which) {
  // An arg past the end is clamped to the last table instead of indexing out of range.
  return d.loadConfig.*(kGuardTables[std::min<size_t>(which, kGuardTables.size() - 1)].table);
}

void CollectCertificates(const CheckedSignature& s, std::vector<const CertificateFacts*>& out) {
  // Depth first: a signature's own certificates come before those of its nested signatures. The
  // pointers point into the signatures kept in the same DirectoryParts.
  for (const CertificateFacts& c : s.facts.certificates) out.push_back(&c);
  for (const CheckedSignature& n : s.nested) CollectCertificates(n, out);
}

std::string VerdictText(TrustFacts::Verdict v) { return TrustVerdictName(v); }

// The signature facts as fields, nested ones indented by their depth.
void SignatureFields(const CheckedSignature& s, const std::string& indent, PartFields& out) {
  const SignatureFacts& f = s.facts;
  // An undecoded signature gives a single field holding its error, with none of the fields below.
  if (!f.decoded) {
    out.push_back({indent + "Signature", "not decoded: " + f.error});
    return;
  }
  out.push_back({indent + "Digest algorithm", f.digestAlgorithm});
  out.push_back({indent + "Signed digest", hex::Bytes(f.signedDigest)});
  // When no file digest was computed, the reason stands in its place.
  out.push_back({indent + "File digest", s.fileDigest.computed ? hex::Bytes(s.fileDigest.digest) : s.fileDigest.why});
  out.push_back({indent + "Digest matches", s.digestMatches ? "yes" : "no"});
  out.push_back({indent + "Signer signature verified",
                 f.signatureVerified ? "yes" : "no" + (f.signatureProblem.empty() ? "" : ": " + f.signatureProblem)});
  if (f.hasSigner) {
    // signerCertificate is used only when it indexes the list; otherwise the signer is named by
    // its issuer and serial.
    const bool known = f.signerCertificate >= 0 && static_cast<size_t>(f.signerCertificate) < f.certificates.size();
    out.push_back({indent + "Signer", known ? f.certificates[static_cast<size_t>(f.signerCertificate)].subject
                                            : f.signerIssuer + " " + f.signerSerial});
  }
  if (!f.signingTime.empty()) out.push_back({indent + "Signing time", f.signingTime});
  for (const CounterSignature& c : f.counterSignatures)
    out.push_back({indent + (c.kind == CounterSignature::kRfc3161 ? "Timestamp (RFC 3161)" : "Counter-signature"),
                   c.issuer + (c.time.empty() ? "" : ", " + c.time)});
  for (const CheckedSignature& n : s.nested) {
    // A heading with an empty value, followed by the nested signature's fields, indented four more
    // spaces per level.
    out.push_back({indent + "Nested signature", ""});
    SignatureFields(n, indent + "    ", out);
  }
}

PartFields DirectoryPlace(uint32_t rva, uint32_t size, uint64_t offset) {
  // The directory entry's RVA and size and the file offset it maps to, which most summaries begin
  // with.
  return {{"RVA", H32(rva)}, {"Size", H32(size)}, {"File offset", H64(offset)}};
}

// Rows [first, first + n) of a block part, or of the whole table.
std::pair<uint64_t, uint64_t> BlockOf(const DirectoryPart& part, uint64_t count) {
  // Only block parts start past row 0. arg is clamped to count, so count - first never wraps. With
  // B = kBlockRows, a block at arg 2B in a 2B+5-row table gives {2B, 5}.
  const bool block = part.kind == P::kExceptionBlock || part.kind == P::kCoffBlock;
  const uint64_t first = block ? std::min(part.arg, count) : 0;
  return {first, std::min(count - first, DirectoryParts::kBlockRows)};
}

PartRows ExceptionRows(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  PartRows rows;
  const auto [first, n] = BlockOf(part, d.exceptions.count);
  rows.reserve(static_cast<size_t>(n));
  for (uint64_t i = first; i < first + n; ++i) {
    const std::optional<RuntimeFunction> f = ExceptionEntryAt(parser, d.exceptions, i);
    // Rows stop at the first entry that cannot be read, so a table cut by the file shows fewer
    // rows.
    if (!f) break;
    if (d.exceptions.form == ExceptionTable::kArm)
      rows.push_back({Dec(i), H32(f->beginAddress), "", H32(f->unwindInfoAddress)});
    else
      rows.push_back({Dec(i), H32(f->beginAddress), H32(f->endAddress), H32(f->unwindInfoAddress)});
  }
  return rows;
}

PartRows CoffRows(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  PartRows rows;
  const auto [first, n] = BlockOf(part, d.coffSymbols.count);
  // A block begins at the first symbol at or after its first record: the
  // auxiliary records of a symbol before it are skipped by their counts.
  uint64_t start = 0;
  // Each record is 18 bytes, and byte 17 holds its aux count. A symbol at 0 with 2 aux records
  // puts the next symbol at 3, and start can pass first when aux records cross a block boundary.
  while (start < first) {
    const std::optional<uint8_t> aux = parser.Bytes().Value<uint8_t>(d.coffSymbols.fileOffset + start * 18 + 17);
    // If a record cannot be read before the block, the block shows no rows.
    if (!aux) return rows;
    start += 1 + uint64_t(*aux);
  }
  // One name budget per block: names of a block cost at most the file's size.
  NameBudget names(parser.Bytes());
  // i steps from symbol to symbol, so the last symbol starting inside the block is shown even when
  // its aux records run past the block's end.
  for (uint64_t i = start; i < first + n;) {
    const std::optional<CoffSymbol> s = coff_detail::SymbolAt(parser, d.coffSymbols, i, names);
    if (!s) break;
    const char* cls = StorageClassName(s->storageClass);
    rows.push_back({Dec(s->index), DecodeCp936(s->name), H32(s->value), std::to_string(s->sectionNumber), H16(s->type),
                    cls ? cls : Dec(s->storageClass), Dec(s->numberOfAuxSymbols)});
    i += 1 + uint64_t(s->numberOfAuxSymbols);
  }
  return rows;
}

PartRows LoadConfigRows(const DirectoryParts& d) {
  PartRows rows;
  const LoadConfig& lc = d.loadConfig;
  // Fields are visited in their enumerator order, so the rows keep the structure's field order.
  for (size_t i = 0; i < kLoadConfigFieldCount; ++i) {
    if (!lc.values[i]) continue;  // beyond its Size or the file: absent
    const LoadConfigFieldInfo& f = LoadConfigFieldOf(static_cast<LoadConfigField>(i));
    const uint64_t v = *lc.values[i];
    // Each field's width for this form picks 16 or 8 hex digits: a field 8 bytes wide in PE64 and
    // 4 in PE32 shows at the matching width.
    std::string text = (lc.pe64 ? f.size64 : f.size32) == 8 ? H64(v) : H32(v);
    if (static_cast<LoadConfigField>(i) == LoadConfigField::GuardFlags)
      text = Named(text, Join(GuardFlagNames(static_cast<uint32_t>(v))));
    rows.push_back({f.name, text});
  }
  return rows;
}

PartRows ClrRows(const DirectoryParts& d) {
  const IMAGE_COR20_HEADER& h = d.clr.header;
  // The header's fields always come first; RVA and size pairs share one cell.
  PartRows rows = {
      {"cb", H32(h.cb)},
      {"RuntimeVersion", Dec(h.MajorRuntimeVersion) + "." + Dec(h.MinorRuntimeVersion)},
      {"MetaData", H32(h.MetaDataRva) + " " + H32(h.MetaDataSize)},
      {"Flags", Named(H32(h.Flags), Join(ClrFlagNames(h.Flags)))},
      {"EntryPointToken", H32(h.EntryPointTokenOrRva)},
      {"Resources", H32(h.ResourcesRva) + " " + H32(h.ResourcesSize)},
      {"StrongNameSignature", H32(h.StrongNameSignatureRva) + " " + H32(h.StrongNameSignatureSize)},
  };
  const ClrMetadata& md = d.clr.metadata;
  // With no metadata found, only the header's rows are shown.
  if (md.end == ClrMetadata::kNone) return rows;
  rows.push_back({"Metadata", ClrMetadataEndText(md.end)});
  // A bad signature gives only the end text, because the version and streams were not read.
  if (md.end == ClrMetadata::kBadSignature) return rows;
  rows.push_back({"Metadata version", Dec(md.majorVersion) + "." + Dec(md.minorVersion) + " " + DecodeCp936(md.version)});
  // The streams read are shown beside the count the header declares, so a cut stream table is
  // visible.
  rows.push_back({"Streams", Dec(md.streams.size()) + " of " + Dec(md.streamCount) + " declared"});
  return rows;
}

PartRows AuthenticodeRows(const DirectoryParts& d) {
  const TrustFacts& t = d.facts.trust;
  // The table's records come first, then the fields of each signature, nested ones included, and
  // all become two-cell rows.
  PartFields f = {{"Verdict", VerdictText(t.verdict)}, {"Scope", kTrustScope}};
  for (const WinCertificate& w : t.table.certificates)
    f.push_back({"Record", H64(w.offset) + ", " + H32(w.length) + " bytes, " + CertificateRevisionName(w.revision) + " " +
                               CertificateTypeName(w.type) + (w.cut ? ", cut" : "")});
  for (const CheckedSignature& s : t.signatures) SignatureFields(s, "", f);
  PartRows rows;
  for (auto& [k, v] : f) rows.push_back({k, v});
  return rows;
}

}  // namespace

const PartColumns& ColumnsOf(PartTable table) {
  // Built once. The entries must follow PartTable's order, since the table's value is the index.
  // Titles are split at '|', and the braces list the columns sorted as hex. Each RowsOf case fills
  // the cells in the order of its table's titles.
  static const std::array<PartColumns, kPartTableCount> columns = {{
      {"Field|Value", {}},
      {"Index|VA|RVA|Section", {0, 1, 2}},
      {"Type|TimeDateStamp|SizeOfData|AddressOfRawData|PointerToRawData|Details", {1, 2, 3, 4}},
      {"Index|RVA|Flags|Section", {0, 1, 2}},
      {"DllName|Attributes|ModuleHandleRVA|ImportAddressTableRVA|ImportNameTableRVA|BoundImportAddressTableRVA|"
       "UnloadInformationTableRVA|TimeDateStamp",
       {1, 2, 3, 4, 5, 6, 7}},
      {"ThunkRVA|ThunkValue|Hint|API名称", {0, 1, 2}},
      {"ModuleName|TimeDateStamp|ForwarderRefs|ForwarderOf", {1, 2}},
      {"Index|BeginAddress|EndAddress|UnwindInfoAddress", {0, 1, 2, 3}},
      {"Name|Offset|Size", {1, 2}},
      {"Index|Table|Rows", {0, 2}},
      {"Index|Name|Value|Section|Type|StorageClass|Aux", {0, 2, 4, 6}},
      {"Subject|Issuer|Serial|NotBefore|NotAfter|Key", {}},
      {"ProductId|Build|Count|Product", {0, 1, 2}},
      {"Id|Severity|Message|Offset|RVA", {3, 4}},
  }};
  return columns[static_cast<size_t>(table)];
}

DirectoryParts ReadDirectoryParts(const CPeParser& parser, int64_t now) {
  DirectoryParts d;
  // An image that is not PE gets no parts at all, not even Findings.
  if (!parser.HoldsPeImage()) return d;
  d.tls = WalkTls(parser);
  d.debug = WalkDebugDirectory(parser);
  d.loadConfig = WalkLoadConfig(parser);
  d.delayImports = WalkDelayImports(parser);
  d.boundImports = WalkBoundImports(parser);
  d.exceptions = WalkExceptions(parser);
  d.clr = WalkClr(parser);
  d.coffSymbols = WalkCoffSymbols(parser);
  d.facts = ReadImageFacts(parser);
  // The callback count is put into the facts before FindAnomalies, so the findings see it.
  if (d.tls.end != TlsDirectory::kNone) d.facts.tlsCallbacks = d.tls.callbacks.size();
  d.overlay = FindOverlay(parser);
  d.findings = FindAnomalies(parser, d.facts, now);
  // The certificates are gathered after the facts, whose signatures they point into.
  for (const CheckedSignature& s : d.facts.trust.signatures) CollectCertificates(s, d.certificates);

  // Returns the new part's index, which its children take as their parent, so every parent comes
  // before its children.
  auto add = [&](P::Kind kind, std::string label, PartTable table, int parent = -1, uint64_t arg = 0) {
    d.parts.push_back({kind, arg, parent, std::move(label), table});
    return static_cast<int>(d.parts.size()) - 1;
  };
  auto blocks = [&](int parent, P::Kind kind, uint64_t count, PartTable table) {
    // A table that fits in one block gets no children; its own part shows all the rows.
    if (count <= DirectoryParts::kBlockRows) return;
    // With B = kBlockRows and 2B+5 rows, the labels are "0 – B-1", "B – 2B-1" and "2B – 2B+4", and
    // each block's arg is its first row.
    for (uint64_t first = 0; first < count; first += DirectoryParts::kBlockRows)
      add(kind, Dec(first) + " – " + Dec(std::min(count, first + DirectoryParts::kBlockRows) - 1), table, parent, first);
  };

  if (d.tls.end != TlsDirectory::kNone) {
    const int tls = add(P::kTls, "TLS", PartTable::kFields);
    add(P::kTlsCallbacks, "Callbacks (" + Dec(d.tls.callbacks.size()) + ")", PartTable::kTlsCallbacks, tls);
  }
  if (d.debug.end != DebugDirectory::kNone) add(P::kDebug, "Debug", PartTable::kDebug);
  if (d.loadConfig.end != LoadConfig::kNone) {
    const int lc = add(P::kLoadConfig, "Load Config", PartTable::kFields);
    for (size_t i = 0; i < kGuardTables.size(); ++i) {
      const GuardTable& t = d.loadConfig.*(kGuardTables[i].table);
      // Only tables whose walk found something get a part, but each keeps its kGuardTables index
      // as arg, so the args may skip numbers.
      if (t.end != GuardTable::kNone)
        add(P::kGuardTable, std::string(kGuardTables[i].label) + " (" + Dec(t.rvas.size()) + ")", PartTable::kGuardTable,
            lc, i);
    }
  }
  if (d.delayImports.end != DelayImportTable::kNone) {
    const int delay = add(P::kDelayImport, "Delay Import", PartTable::kDelayDescriptors);
    for (size_t i = 0; i < d.delayImports.descriptors.size(); ++i)
      add(P::kDelayDll, Name(d.delayImports.descriptors[i].dllName), PartTable::kDelayFunctions, delay, i);
  }
  if (d.boundImports.end != BoundImportTable::kNone) add(P::kBoundImport, "Bound Import", PartTable::kBoundImports);
  if (d.exceptions.end != ExceptionTable::kNone) {
    // A split table's own part becomes a Field/Value summary, and its blocks hold the entries.
    const bool split = d.exceptions.count > DirectoryParts::kBlockRows;
    const int e = add(P::kException, "Exception (" + Dec(d.exceptions.count) + ")",
                      split ? PartTable::kFields : PartTable::kExceptions);
    blocks(e, P::kExceptionBlock, d.exceptions.count, PartTable::kExceptions);
  }
  if (d.clr.end != ClrInfo::kNone) {
    const int clr = add(P::kClr, "CLR", PartTable::kFields);
    if (!d.clr.metadata.streams.empty()) add(P::kClrStreams, "Streams", PartTable::kClrStreams, clr);
    if (d.clr.metadata.tables) add(P::kClrTables, "Tables", PartTable::kClrTables, clr);
  }
  if (d.coffSymbols.end != CoffSymbolTable::kNone) {
    const bool split = d.coffSymbols.count > DirectoryParts::kBlockRows;
    const int c = add(P::kCoffSymbols, "COFF Symbols", split ? PartTable::kFields : PartTable::kCoffSymbols);
    blocks(c, P::kCoffBlock, d.coffSymbols.count, PartTable::kCoffSymbols);
  }
  // Certificates and Authenticode appear together, whenever a signature of any verdict is present.
  if (d.facts.trust.verdict != TrustFacts::kUnsigned) {
    add(P::kCertificates, "Certificates (" + Dec(d.certificates.size()) + ")", PartTable::kCertificates);
    add(P::kAuthenticode, "Authenticode", PartTable::kFields);
  }
  if (d.facts.rich.state != RichHeader::kNone) add(P::kRich, "Rich Header", PartTable::kRich);
  if (d.facts.checksum.state != ChecksumFact::kAbsent) add(P::kChecksum, "CheckSum", PartTable::kFields);
  if (d.overlay.present) add(P::kOverlay, "Overlay", PartTable::kFields);
  // Findings is always the last part of a PE image, even with no findings.
  add(P::kFindings, "Findings (" + Dec(d.findings.size()) + ")", PartTable::kFindings);
  return d;
}

int DirectoryParts::PartOfDirectory(int directory) const {
  // Only these directory entries have a part of their own; the rest return -1. Entry 4 leads to
  // Certificates.
  P::Kind kind;
  switch (directory) {
    case 3: kind = P::kException; break;
    case 4: kind = P::kCertificates; break;
    case 6: kind = P::kDebug; break;
    case 9: kind = P::kTls; break;
    case 10: kind = P::kLoadConfig; break;
    case 11: kind = P::kBoundImport; break;
    case 13: kind = P::kDelayImport; break;
    case 14: kind = P::kClr; break;
    default: return -1;
  }
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].kind == kind) return static_cast<int>(i);
  return -1;
}

std::string DirectoryParts::FindingsLine() const {
  if (findings.empty()) return "发现 0 项";
  size_t n[3] = {0, 0, 0};
  // The severity is used as the index 0, 1 or 2. One error and two warnings give "发现 3 项：错误 1，警告
  // 2，提示 0".
  for (const Finding& f : findings) ++n[static_cast<size_t>(f.severity)];
  return "发现 " + Dec(findings.size()) + " 项：错误 " + Dec(n[2]) + "，警告 " + Dec(n[1]) + "，提示 " + Dec(n[0]);
}

PartRows RowsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  PartRows rows;
  switch (part.kind) {
    case P::kTls: {
      const TlsDirectory& t = d.tls;
      rows = {{"StartAddressOfRawData", H64(t.StartAddressOfRawData)},
              {"EndAddressOfRawData", H64(t.EndAddressOfRawData)},
              {"AddressOfIndex", H64(t.AddressOfIndex)},
              {"AddressOfCallBacks", H64(t.AddressOfCallBacks)},
              {"SizeOfZeroFill", H32(t.SizeOfZeroFill)},
              {"Characteristics", H32(t.Characteristics)},
              {"Callbacks", Dec(t.callbacks.size()) + ", " + TlsEndText(t.end)}};
      break;
    }
    case P::kTlsCallbacks:
      rows.reserve(d.tls.callbacks.size());
      for (size_t i = 0; i < d.tls.callbacks.size(); ++i) {
        const TlsCallback& c = d.tls.callbacks[i];
        // A callback whose VA maps to no RVA leaves that cell empty.
        rows.push_back({Dec(i), H64(c.va), c.rva ? H32(*c.rva) : "", DecodeCp936(c.section)});
      }
      break;
    case P::kDebug:
      for (const DebugEntry& e : d.debug.entries) {
        const char* type = DebugTypeName(e.fields.Type);
        std::string details;
        // An RSDS record shows its GUID, any other shows "NB10" and its signature; the age and PDB
        // path follow both.
        if (e.codeView)
          details = (e.codeView->cvSignature == CV_SIGNATURE_RSDS ? GuidText(e.codeView->guid)
                                                                   : "NB10 " + H32(e.codeView->signature)) +
                    " " + Dec(e.codeView->age) + " " + DecodeCp936(e.codeView->pdbPath);
        else if (e.reproHash)
          details = hex::Bytes(*e.reproHash);
        rows.push_back({type ? type : Dec(e.fields.Type), H32(e.fields.TimeDateStamp), H32(e.fields.SizeOfData),
                        H32(e.fields.AddressOfRawData), H32(e.fields.PointerToRawData), details});
      }
      break;
    case P::kLoadConfig:
      rows = LoadConfigRows(d);
      break;
    case P::kGuardTable: {
      const GuardTable& t = GuardOf(d, part.arg);
      rows.reserve(t.rvas.size());
      for (size_t i = 0; i < t.rvas.size(); ++i)
        rows.push_back({Dec(i), H32(t.rvas[i]), i < t.flags.size() ? H8(t.flags[i]) : "", SectionOf(parser, t.rvas[i])});
      break;
    }
    case P::kDelayImport:
      for (const DelayImportDescriptor& x : d.delayImports.descriptors) {
        const IMAGE_DELAYLOAD_DESCRIPTOR& f = x.fields;
        rows.push_back({Name(x.dllName), H32(f.Attributes), H32(f.ModuleHandleRVA), H32(f.ImportAddressTableRVA),
                        H32(f.ImportNameTableRVA), H32(f.BoundImportAddressTableRVA), H32(f.UnloadInformationTableRVA),
                        H32(f.TimeDateStamp)});
      }
      break;
    case P::kDelayDll:
      // An arg outside the descriptors gives an empty table.
      if (part.arg < d.delayImports.descriptors.size()) {
        const DelayImportDescriptor& x = d.delayImports.descriptors[static_cast<size_t>(part.arg)];
        // Kind 3 is a PE64 load, whose thunk values are 64 bits wide.
        const bool pe64 = parser.GetKind() == 3;
        for (const DelayImportFunction& fn : x.functions)
          rows.push_back({H32(fn.rva), pe64 ? H64(fn.value) : H32(fn.value), fn.hint ? H16(*fn.hint) : "",
                          fn.ordinal ? "Ordinal " + Dec(*fn.ordinal) : Name(fn.name)});
      }
      break;
    case P::kBoundImport:
      for (const BoundImportDescriptor& x : d.boundImports.descriptors) {
        // Each bound module's row is followed by its forwarders, whose last cell names that
        // module.
        rows.push_back({Name(x.moduleName), H32(x.timeDateStamp), Dec(x.numberOfModuleForwarderRefs), ""});
        for (const BoundForwarderRef& f : x.forwarders)
          rows.push_back({Name(f.moduleName), H32(f.timeDateStamp), "", Name(x.moduleName)});
      }
      break;
    case P::kException:
      // A split table's parent uses the Field/Value columns, so its summary is shown as its rows.
      if (d.exceptions.count > DirectoryParts::kBlockRows) {
        for (auto& [k, v] : SummaryOf(parser, d, part)) rows.push_back({k, v});
        break;
      }
      // A table small enough for one block falls through; BlockOf starts a non-block part at row
      // 0.
      [[fallthrough]];
    case P::kExceptionBlock:
      rows = ExceptionRows(parser, d, part);
      break;
    case P::kClr:
      rows = ClrRows(d);
      break;
    case P::kClrStreams:
      for (const ClrStream& s : d.clr.metadata.streams) rows.push_back({DecodeCp936(s.name), H32(s.offset), H32(s.size)});
      break;
    case P::kClrTables:
      if (d.clr.metadata.tables)
        for (const ClrTableRows& r : d.clr.metadata.tables->rows) {
          const char* name = ClrTableName(r.index);
          rows.push_back({Dec(r.index), name ? name : H8(r.index), Dec(r.rows)});
        }
      break;
    case P::kCoffSymbols:
      if (d.coffSymbols.count > DirectoryParts::kBlockRows) {
        for (auto& [k, v] : SummaryOf(parser, d, part)) rows.push_back({k, v});
        break;
      }
      [[fallthrough]];
    case P::kCoffBlock:
      rows = CoffRows(parser, d, part);
      break;
    case P::kCertificates:
      for (const CertificateFacts* c : d.certificates)
        rows.push_back({c->subject, c->issuer, c->serial, c->notBefore, c->notAfter, c->key});
      break;
    case P::kAuthenticode:
      rows = AuthenticodeRows(d);
      break;
    case P::kRich:
      for (const RichEntry& e : d.facts.rich.entries) {
        const char* name = RichProductName(e.productId);
        rows.push_back({H16(e.productId), Dec(e.build), Dec(e.count), name ? name : ""});
      }
      break;
    case P::kChecksum: {
      const ChecksumFact& c = d.facts.checksum;
      rows = {{"Stored", H32(c.stored)}, {"Computed", H32(c.computed)}, {"State", ChecksumStateName(c.state)}};
      break;
    }
    case P::kOverlay: {
      const Overlay& o = d.overlay;
      const char* kind = OverlayKindName(o.kind);
      rows = {{"Offset", H64(o.offset)},
              {"Size", H64(o.size)},
              {"Kind", *kind ? kind : "unknown"},
              {"Entropy", Bits(o.entropy)}};
      // Noted only when the overlay holds the certificate table without being classed as that
      // table.
      if (o.holdsCertificateTable && o.kind != Overlay::kCertificateTable)
        rows.push_back({"Certificate table", "inside the overlay"});
      if (o.afterSymbolTable) rows.push_back({"COFF symbol table", "before the overlay"});
      break;
    }
    case P::kFindings:
      for (const Finding& f : d.findings)
        rows.push_back({f.id, SeverityName(f.severity), f.message, f.place == Finding::kOffset ? H64(f.at) : "",
                        f.place == Finding::kRva ? H64(f.at) : ""});
      break;
  }
  return rows;
}

PartFields SummaryOf(const CPeParser&, const DirectoryParts& d, const DirectoryPart& part) {
  // Fields shown when no row is selected, or when a row has no details. Child parts share their
  // parent's place and add their own fields.
  switch (part.kind) {
    case P::kTls:
    case P::kTlsCallbacks: {
      PartFields f = DirectoryPlace(d.tls.directoryRva, d.tls.directorySize, d.tls.fileOffset);
      f.push_back({"Callbacks", Dec(d.tls.callbacks.size()) + ", " + TlsEndText(d.tls.end)});
      return f;
    }
    case P::kDebug: {
      PartFields f = DirectoryPlace(d.debug.directoryRva, d.debug.directorySize, d.debug.fileOffset);
      f.push_back({"Entries", Dec(d.debug.entries.size()) + ", " + DebugEndText(d.debug.end)});
      return f;
    }
    case P::kLoadConfig: {
      PartFields f = DirectoryPlace(d.loadConfig.directoryRva, d.loadConfig.directorySize, d.loadConfig.fileOffset);
      f.push_back({"Form", d.loadConfig.pe64 ? "PE64" : "PE32"});
      f.push_back({"End", LoadConfigEndText(d.loadConfig.end)});
      if (d.loadConfig.sizeExceedsDirectory) f.push_back({"Note", "Size exceeds the directory's size"});
      return f;
    }
    case P::kGuardTable: {
      const GuardTable& t = GuardOf(d, part.arg);
      return {{"VA", H64(t.va)}, {"Count", Dec(t.count)}, {"Stride", Dec(t.stride)}, {"End", GuardTableEndText(t.end)}};
    }
    case P::kDelayImport:
    case P::kDelayDll: {
      PartFields f = DirectoryPlace(d.delayImports.directoryRva, d.delayImports.directorySize, d.delayImports.fileOffset);
      f.push_back({"Descriptors", Dec(d.delayImports.descriptors.size()) + ", " + DelayImportEndText(d.delayImports.end)});
      if (part.kind == P::kDelayDll && part.arg < d.delayImports.descriptors.size()) {
        const DelayImportDescriptor& x = d.delayImports.descriptors[static_cast<size_t>(part.arg)];
        // Attributes bit 0 decides whether this descriptor's addresses are read as RVAs or as VAs.
        f.push_back({"Form", x.rvaBased ? "RVA (Attributes bit 0 set)" : "VA (Attributes bit 0 clear)"});
        f.push_back({"Functions", Dec(x.functions.size())});
      }
      return f;
    }
    case P::kBoundImport: {
      PartFields f = DirectoryPlace(d.boundImports.directoryRva, d.boundImports.directorySize, d.boundImports.fileOffset);
      f.push_back({"End", BoundImportEndText(d.boundImports.end)});
      return f;
    }
    case P::kException:
    case P::kExceptionBlock: {
      const ExceptionTable& t = d.exceptions;
      PartFields f = DirectoryPlace(t.directoryRva, t.directorySize, t.fileOffset);
      f.push_back({"Form", t.form == ExceptionTable::kX64 ? "x64" : t.form == ExceptionTable::kArm ? "ARM" : ""});
      f.push_back({"Entries", Dec(t.count) + ", " + ExceptionEndText(t.end)});
      // Entries are read in blocks only past kBlockRows, so this field appears only then.
      if (t.count > DirectoryParts::kBlockRows) f.push_back({"Shown", "in blocks of " + Dec(DirectoryParts::kBlockRows)});
      return f;
    }
    case P::kClr:
    case P::kClrStreams:
    case P::kClrTables: {
      PartFields f = DirectoryPlace(d.clr.directoryRva, d.clr.directorySize, d.clr.fileOffset);
      f.push_back({"End", ClrEndText(d.clr.end)});
      if (d.clr.metadata.end != ClrMetadata::kNone) {
        f.push_back({"Metadata offset", H64(d.clr.metadata.fileOffset)});
        f.push_back({"Metadata", ClrMetadataEndText(d.clr.metadata.end)});
      }
      // The tables part also shows the tables header, and notes when its row counts run past the
      // stream.
      if (part.kind == P::kClrTables && d.clr.metadata.tables) {
        const ClrTablesHeader& t = *d.clr.metadata.tables;
        f.push_back({"Version", Dec(t.majorVersion) + "." + Dec(t.minorVersion)});
        f.push_back({"HeapSizes", H8(t.heapSizes)});
        f.push_back({"Valid", H64(t.valid)});
        f.push_back({"Sorted", H64(t.sorted)});
        if (t.cut) f.push_back({"End", "the row counts run past the stream"});
      }
      return f;
    }
    case P::kCoffSymbols:
    case P::kCoffBlock: {
      const CoffSymbolTable& t = d.coffSymbols;
      PartFields f = {{"PointerToSymbolTable", H64(t.fileOffset)},
                      {"NumberOfSymbols", Dec(t.numberOfSymbols)},
                      {"Records in the file", Dec(t.count) + ", " + CoffSymbolEndText(t.end)},
                      {"String table", H64(t.stringTableOffset) + ", " + H32(t.stringTableSize) + " bytes, " +
                                           CoffStringsEndText(t.stringsEnd)}};
      if (t.count > DirectoryParts::kBlockRows) f.push_back({"Shown", "in blocks of " + Dec(DirectoryParts::kBlockRows) + " records"});
      return f;
    }
    case P::kCertificates:
    case P::kAuthenticode: {
      const TrustFacts& t = d.facts.trust;
      return {{"Table offset", H64(t.table.offset)},
              {"Table size", H32(t.table.size)},
              {"Records", Dec(t.table.certificates.size())},
              {"Verdict", VerdictText(t.verdict)}};
    }
    case P::kRich: {
      const RichHeader& r = d.facts.rich;
      // Any state other than kFound shows only where "Rich" was found.
      if (r.state != RichHeader::kFound) return {{"State", "\"Rich\" without \"DanS\""}, {"Offset", H64(r.richOffset)}};
      return {{"Offset", H64(r.offset)},
              {"Key", H32(r.key)},
              {"Computed checksum", H32(r.computedChecksum)},
              {"Checksum", r.checksumMatches ? "matches" : "differs"},
              {"Entries", Dec(r.entries.size())}};
    }
    case P::kChecksum:
      return {{"Field offset", H64(d.facts.checksum.fieldOffset)}};
    case P::kOverlay:
      // The overlay's own rows already hold its fields, so its details stay empty.
      return {};
    case P::kFindings:
      return {{"Findings", d.FindingsLine()}};
  }
  return {};
}

PartFields DetailsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part, size_t row) {
  // row is the index in the shown table. Kinds not listed have no per-row details and fall back to
  // the summary.
  switch (part.kind) {
    case P::kDebug: {
      if (row >= d.debug.entries.size()) return {};
      const DebugEntry& e = d.debug.entries[row];
      PartFields f = {{"Entry offset", H64(e.fileOffset)},
                      {"Data offset", e.dataOffset ? H64(*e.dataOffset) : "not placed"},
                      {"Data in the file", H32(e.dataInFile)}};
      if (e.codeView) {
        const CodeViewRecord& cv = *e.codeView;
        if (cv.cvSignature == CV_SIGNATURE_RSDS) {
          f.push_back({"CodeView", "RSDS"});
          f.push_back({"GUID", GuidText(cv.guid)});
        } else {
          f.push_back({"CodeView", "NB10"});
          f.push_back({"Signature", H32(cv.signature)});
          f.push_back({"Offset", H32(cv.offset)});
        }
        f.push_back({"Age", Dec(cv.age)});
        f.push_back({"PDB", DecodeCp936(cv.pdbPath)});
      }
      if (e.reproHash) f.push_back({"REPRO hash", hex::Bytes(*e.reproHash)});
      return f;
    }
    case P::kException:
    case P::kExceptionBlock: {
      // A split table's parent shows its summary rows, not entries, so its rows have no details.
      if (d.exceptions.count > DirectoryParts::kBlockRows && part.kind == P::kException) return {};
      // The row is counted from the block's first entry: with B = kBlockRows, row 5 of the block
      // at arg 2B is entry 2B+5.
      const uint64_t index = BlockOf(part, d.exceptions.count).first + row;
      const std::optional<RuntimeFunction> fn = ExceptionEntryAt(parser, d.exceptions, index);
      if (!fn) return {};
      PartFields f = {{"Entry offset", H64(fn->fileOffset)}, {"Section", SectionOf(parser, fn->beginAddress)}};
      // ARM unwind data is not decoded; the entry tells only whether it is packed or where it is.
      if (d.exceptions.form == ExceptionTable::kArm) {
        f.push_back({"Unwind data", fn->packed ? "packed in the entry" : "at " + H32(fn->unwindInfoAddress)});
        return f;
      }
      // The x64 unwind record is decoded here, once per selected row, not during the walk.
      const std::optional<UnwindInfo> u = DecodeUnwindInfo(parser, fn->unwindInfoAddress);
      if (!u) {
        f.push_back({"UNWIND_INFO", "not placed"});
        return f;
      }
      std::vector<std::string> flags;
      for (const char* n : UnwindFlagNames(u->flags)) flags.emplace_back(n);
      f.push_back({"UNWIND_INFO offset", H64(u->fileOffset)});
      f.push_back({"Version", Dec(u->version)});
      f.push_back({"Flags", Named(H8(u->flags), Join(flags))});
      f.push_back({"SizeOfProlog", H8(u->sizeOfProlog)});
      f.push_back({"CountOfCodes", Dec(u->countOfCodes)});
      f.push_back({"FrameRegister", Dec(u->frameRegister)});
      f.push_back({"FrameOffset", Dec(u->frameOffset)});
      std::string codes;
      // Each code shows as four hex digits, space-separated.
      for (const uint16_t c : u->codes) codes += (codes.empty() ? "" : " ") + H16(c);
      if (!codes.empty()) f.push_back({"Unwind codes", codes});
      if (u->handlerRva) f.push_back({"Handler", H32(*u->handlerRva) + " " + SectionOf(parser, *u->handlerRva)});
      if (u->chained)
        f.push_back({"Chained", H32(u->chained->BeginAddress) + " " + H32(u->chained->EndAddress) + " " +
                                    H32(u->chained->UnwindInfoAddress)});
      return f;
    }
    case P::kCertificates: {
      if (row >= d.certificates.size()) return {};
      const CertificateFacts& c = *d.certificates[row];
      return {{"Subject", c.subject}, {"Issuer", c.issuer}, {"Serial", c.serial},
              {"Not before", c.notBefore}, {"Not after", c.notAfter}, {"Key", c.key}};
    }
    case P::kFindings: {
      if (row >= d.findings.size()) return {};
      const Finding& f = d.findings[row];
      PartFields out = {{"Id", f.id}, {"Severity", SeverityName(f.severity)}, {"Message", f.message}};
      if (f.place == Finding::kOffset) out.push_back({"Offset", H64(f.at)});
      if (f.place == Finding::kRva) out.push_back({"RVA", H64(f.at)});
      return out;
    }
    default:
      return {};
  }
}

std::pair<uint64_t, uint64_t> BytesOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  // Gives {file offset, size} of the part's bytes. {0, 0} means none, which the page's Clip turns
  // into nothing to dump or open.
  switch (part.kind) {
    case P::kTls:
    case P::kTlsCallbacks:
      return {d.tls.fileOffset, d.tls.directorySize};
    case P::kDebug:
      return {d.debug.fileOffset, d.debug.directorySize};
    case P::kLoadConfig: {
      const auto& size = d.loadConfig[LoadConfigField::Size];
      // The structure's own Size field is used when read, else the directory entry's size.
      return {d.loadConfig.fileOffset, size ? *size : d.loadConfig.directorySize};
    }
    case P::kGuardTable: {
      const GuardTable& t = GuardOf(d, part.arg);
      const uint64_t base = parser.GetImageBase();
      // A VA below the image base has no RVA, so the table has no place in the file.
      const std::optional<uint64_t> at = t.va >= base ? parser.RvaToOffset(t.va - base) : std::nullopt;
      if (!at) return {0, 0};
      // The count of RVAs read times the stride, which includes any flag bytes after each RVA.
      return {*at, uint64_t(t.rvas.size()) * t.stride};
    }
    case P::kDelayImport:
      return {d.delayImports.fileOffset, d.delayImports.directorySize};
    case P::kDelayDll:
      if (part.arg >= d.delayImports.descriptors.size()) return {0, 0};
      // A single delay DLL's part covers only its own descriptor.
      return {d.delayImports.descriptors[static_cast<size_t>(part.arg)].fileOffset, sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)};
    case P::kBoundImport:
      return {d.boundImports.fileOffset, d.boundImports.directorySize};
    case P::kException:
    case P::kExceptionBlock: {
      const auto [first, n] = part.kind == P::kException ? std::pair<uint64_t, uint64_t>{0, d.exceptions.count}
                                                          : BlockOf(part, d.exceptions.count);
      // The parent covers the whole table, a block only its rows. With entrySize 12 and block arg
      // 100, the range starts 1200 bytes into the table.
      return {d.exceptions.fileOffset + first * d.exceptions.entrySize, n * d.exceptions.entrySize};
    }
    case P::kClr:
      return {d.clr.fileOffset, sizeof(IMAGE_COR20_HEADER)};
    case P::kClrStreams:
    case P::kClrTables:
      return {d.clr.metadata.fileOffset, d.clr.metadata.sizeInFile};
    case P::kCoffSymbols:
      // Eighteen bytes per record, aux records included; the string table after them is not part
      // of this range.
      return {d.coffSymbols.fileOffset, d.coffSymbols.count * 18};
    case P::kCoffBlock: {
      const auto [first, n] = BlockOf(part, d.coffSymbols.count);
      return {d.coffSymbols.fileOffset + first * 18, n * 18};
    }
    case P::kCertificates:
    case P::kAuthenticode:
      return {d.facts.trust.table.offset, d.facts.trust.table.size};
    case P::kRich:
      // From offset through the 8 bytes after richOffset. With offset 0x80 and richOffset 0xF0,
      // the size is 0x78. When richOffset is below offset, the min makes the size 8.
      return {d.facts.rich.offset, d.facts.rich.richOffset + 8 - std::min(d.facts.rich.offset, d.facts.rich.richOffset)};
    case P::kChecksum:
      // The CheckSum field itself, four bytes.
      return {d.facts.checksum.fieldOffset, 4};
    case P::kOverlay:
      return {d.overlay.offset, d.overlay.size};
    case P::kFindings:
      // Findings have no bytes of their own in the file.
      return {0, 0};
  }
  return {0, 0};
}
