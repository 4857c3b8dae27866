/*
 * Builds the DirectoryParts that the directories view and the text dump read. It runs each
 * directory walk once, and for the viewer it also reads the image facts, findings and signature
 * certificates, then asks every kind in the part-kind table to list its parts. RowsOf, SummaryOf,
 * DetailsOf, BytesOf and CodeOf send a request to the part kind's own function with a PartQuery of
 * parser, parts and part, and give an empty result when the kind has no such function. PartLine
 * writes rows under an output bound: every BeginTable needs a matching EndTable, and once a table
 * is cut, a single notice is written at its indent and further rows are refused.
 */
#include "parts/DirectoryParts.h"

#include <algorithm>
#include <cstring>

#include "format/PeParser.h"
#include "parts/PartCells.h"

namespace {

// Walks depth first: a signature's own certificates come first, then each nested signature's in
// turn, recursively.
void CollectCertificates(const CheckedSignature& s, std::vector<const CertificateFacts*>& out) {
  for (const CertificateFacts& c : s.facts.certificates) out.push_back(&c);
  for (const CheckedSignature& n : s.nested) CollectCertificates(n, out);
}

// keepRows: the viewer's tables keep the TLS callbacks and the delay import
// descriptors (the text dump's sections walk them again as they print them).
void ReadTables(const CPeParser& parser, DirectoryParts& d, bool keepRows) {
  // Without keepRows, a visitor is passed that accepts each callback and stores none of them.
  d.tls = keepRows ? WalkTls(parser) : WalkTls(parser, [](const TlsCallback&) { return true; });
  d.debug = WalkDebugDirectory(parser);
  d.loadConfig = WalkLoadConfig(parser);
  DelayImportCounter counter;
  d.delayImports = keepRows ? WalkDelayImports(parser) : WalkDelayImports(parser, counter);
  d.boundImports = WalkBoundImports(parser);
  d.exceptions = WalkExceptions(parser);
  d.clr = WalkClr(parser);
  d.coffSymbols = WalkCoffSymbols(parser);
}

}  // namespace

void PartLine::BeginTable(size_t indent) const {
  // Opens a nesting level for the cut state; the indent pushed here is what SayCut pads with, and
  // EndTable pops it.
  m_cuts.Begin();
  m_indents.push_back(indent);
}

bool PartLine::Row(const Cells& cells) const {
  // Once a table is cut, every later row is refused without asking for room again.
  if (m_cuts.IsCut()) return false;
  // With no room check set there is no bound, so every row is written.
  if (!m_room || m_room()) {
    m_line(cells);
    return true;
  }
  // Cut reports whether this is the moment to announce the cut, so the notice is written only when
  // it says so.
  if (m_cuts.Cut()) SayCut();
  return false;
}

void PartLine::EndTable(bool walkCut) const {
  if (m_cuts.End(walkCut)) SayCut();
  m_indents.pop_back();
}

void PartLine::SayCut() const {
  // Pads with as many empty cells as the current table's indent, so the notice lines up with that
  // table's rows; it needs an open table, since it reads m_indents.back().
  Cells cells(m_indents.back());
  cells.emplace_back(kRowsNotWrittenText);
  cells.emplace_back(kOutputBoundText);
  m_line(cells);
}

bool PartColumns::operator==(const PartColumns& other) const {
  // Titles compare by content with strcmp, so two equal column strings match even at different
  // addresses.
  return hex == other.hex && std::strcmp(titles, other.titles) == 0;
}

int PartList::Add(const PartKind& kind, std::string label, int parent, uint64_t arg, const PartColumns* columns) {
  // Stores a pointer to the kind, and the columns default to the kind's own. The returned index is
  // what child parts pass as their parent, and it stays valid because parts are only appended.
  m_parts.push_back({&kind, arg, parent, std::move(label), columns ? columns : &kind.columns});
  return static_cast<int>(m_parts.size()) - 1;
}

void PartList::AddBlocks(const PartKind& kind, int parent, uint64_t count) {
  using partcell::Dec;
  // A table of at most kBlockRows rows gets no blocks; its parent part shows its rows directly.
  if (count <= DirectoryParts::kBlockRows) return;
  // For example, a count of 0x25000 with blocks of 0x10000 gives three parts labelled 0 – 65535,
  // 65536 – 131071 and 131072 – 151551, with args 0, 65536 and 131072 as their first rows.
  for (uint64_t first = 0; first < count; first += DirectoryParts::kBlockRows)
    Add(kind, Dec(first) + " – " + Dec(std::min(count, first + DirectoryParts::kBlockRows) - 1), parent, first);
}

bool HasPartKind(DirectoryIndex directory) {
  return std::any_of(PartKinds().begin(), PartKinds().end(),
                     [&](const PartKind* k) { return k->directory == directory; });
}

DirectoryParts ReadDirectoryTables(const CPeParser& parser) {
  DirectoryParts d;
  // A file that is not a PE image gets default-constructed tables, which the dump functions see as
  // absent.
  if (parser.HoldsPeImage()) ReadTables(parser, d, false);
  return d;
}

DirectoryParts ReadDirectoryParts(const CPeParser& parser, int64_t now, const FileMeasures* measured) {
  DirectoryParts d;
  // The order matters: the findings read the facts, and the kinds' list functions run last because
  // they read the tables, findings and certificates filled in before them.
  if (!parser.HoldsPeImage()) return d;
  ReadTables(parser, d, true);
  d.facts = ReadImageFacts(parser, measured);
  // When a TLS directory exists, the callback count from the walk replaces whatever the facts
  // held.
  if (d.tls.end != TlsDirectory::kNone) d.facts.tlsCallbacks = d.tls.count;
  d.overlay = d.facts.overlay;
  d.findings = FindAnomalies(parser, d.facts, now);
  for (const CheckedSignature& s : d.facts.trust.signatures) CollectCertificates(s, d.certificates);

  PartList list(d.parts);
  for (const PartKind* kind : PartKinds())
    if (kind->list) kind->list(*kind, d, list);
  return d;
}

int DirectoryParts::PartOfDirectory(DirectoryIndex directory) const {
  // Returns the first part in list order whose kind belongs to that directory.
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].kind->directory == directory) return static_cast<int>(i);
  return -1;
}

std::string DirectoryParts::FindingsLine() const {
  using partcell::Dec;
  if (findings.empty()) return "发现 0 项";
  size_t n[3] = {0, 0, 0};
  // Each severity value indexes n, which holds slots 0 to 2; the line reports slot 2 as errors, 1
  // as warnings and 0 as hints, after the total.
  for (const Finding& f : findings) ++n[static_cast<size_t>(f.severity)];
  return "发现 " + Dec(findings.size()) + " 项：错误 " + Dec(n[2]) + "，警告 " + Dec(n[1]) + "，提示 " + Dec(n[0]);
}

PartRows RowsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  // When a kind has no rows function, an empty table is returned rather than calling through null.
  return part.kind->rows ? part.kind->rows({parser, d, part}) : PartRows();
}

PartFields SummaryOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  return part.kind->summary ? part.kind->summary({parser, d, part}) : PartFields();
}

PartFields DetailsOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part, size_t row) {
  return part.kind->details ? part.kind->details({parser, d, part}, row) : PartFields();
}

PartBytes BytesOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part) {
  return part.kind->bytes ? part.kind->bytes({parser, d, part}) : PartBytes();
}

std::optional<uint32_t> CodeOf(const CPeParser& parser, const DirectoryParts& d, const DirectoryPart& part, size_t row) {
  return part.kind->code ? part.kind->code({parser, d, part}, row) : std::nullopt;
}

void DumpDirectoryTables(const CPeParser& parser, const DirectoryParts& tables, const PartLine& line) {
  // Kinds without a dump function are skipped; the rest print in table order.
  for (const PartKind* kind : PartKinds())
    if (kind->dump) kind->dump(parser, tables, line);
}
