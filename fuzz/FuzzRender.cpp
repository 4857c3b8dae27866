#include "FuzzRender.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DirectoryJson.h"
#include "HeaderFlagsJson.h"
#include "JsonWriter.h"
#include "ProvenanceJson.h"
#include "check/Findings.h"
#include "code/CodeReader.h"
#include "format/PeParser.h"
#include "parts/DirectoryParts.h"
#include "text/AddressConverter.h"
#include "text/ExportDirectoryFields.h"
#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "text/HexDumpLines.h"
#include "text/ResourceFormText.h"
#include "text/ResourceText.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/AcceleratorTable.h"
#include "walk/DialogTemplate.h"
#include "walk/IconFile.h"
#include "walk/ImportWalk.h"
#include "walk/ManifestText.h"
#include "walk/MenuTemplate.h"
#include "walk/MessageTable.h"
#include "walk/Overlay.h"
#include "walk/RelocWalk.h"
#include "walk/ResourceWalk.h"
#include "walk/StringTable.h"
#include "walk/StringsWalk.h"
#include "walk/TlsWalk.h"
#include "walk/VersionInfo.h"

namespace {

// Parsing a page's text as the viewer does is what fuzzes the table-text
// parser. Past a budget that scales with the input (64 KiB and twice its
// size) more rows of the same table teach it nothing new, while a hostile
// 64 KiB input renders megabytes of text: a text, or a group of texts (the
// thunk lists of every descriptor), longer than the budget is parsed up to
// the last row boundary inside it. Every text is still rendered whole.
class TextBudget {
 public:
  explicit TextBudget(const CPeParser& p) : m_left(kBase + 2 * p.Bytes().size()) {}

  void Parse(std::string_view text) {
    if (m_left == 0) return;
    if (text.size() > m_left) text = text.substr(0, RowEnd(text, m_left));
    m_left -= std::min(m_left, text.size());
    (void)ParseTable(text);
  }

 private:
  static constexpr size_t kBase = 64 * 1024;
  // The end of the last whole row below `limit`: after a '|' that no '' escapes.
  static size_t RowEnd(std::string_view text, size_t limit) {
    for (size_t i = limit; i-- > 0;) {
      if (text[i] != '|') continue;
      size_t slashes = 0;
      while (slashes < i && text[i - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) return i + 1;
    }
    return 0;
  }

  size_t m_left;
};

// The resource tree with everything a page or the dump tool shows of it: the
// labels, paths and data rows of every node, and the contents of the first
// leaves read as every kind of resource.
void RenderResources(const CPeParser& p) {
  const ResourceTree tree = WalkResources(p);
  TextBudget dumps(p), data(p);
  size_t leaves = 0;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    (void)ResourceLabel(tree, i);
    const std::string path = ResourcePath(tree, i);
    const ResourceNode& n = tree.nodes[i];
    if (n.kind != ResourceNode::kData || ++leaves > 64) continue;
    (void)FindResource(tree, path);
    TextBudget(p).Parse(VersionInfoText(VersionInfoOf(p, n.data)));
    (void)ManifestText(p, n.data);
    (void)ResourceFormText(p, tree, i);
    const std::span<const uint8_t> bytes = ResourceBytes(p, n.data);
    (void)StringTableText(ParseStringTable(bytes, n.id.id));
    (void)MenuText(ParseMenu(bytes));
    (void)DialogText(ParseDialog(bytes));
    (void)AcceleratorText(ParseAccelerators(bytes));
    (void)MessageTableText(ParseMessageTable(bytes));
    (void)HexDumpLinesOf(ResourceDumpRows(p, n.data), 64 * 1024);
    (void)PictureOf(p, tree, i);
    dumps.Parse(ResourceDumpText(p, n.data));
  }
  for (size_t i = 0; i < tree.typeCount; ++i) data.Parse(ResourceDataText(tree, i));
  (void)FindResource(tree, "VERSION/1");
  (void)AllGroupIconFiles(p, tree);
}

void RenderRelocations(const CPeParser& p) {
  const RelocTable table = WalkRelocations(p);
  TextBudget(p).Parse(RelocBlockText(table));
  TextBudget entries(p);
  for (const std::string& t : RelocEntryTexts(p, table)) entries.Parse(t);
}

// The imports walked once, as the viewer walks them, and rendered from the
// walk; the entry points that walk again for themselves (the ones the pages'
// callers name) only when the table is small, so that a hostile table of
// thousands of thunks is not walked and rendered three times per input.
void RenderImports(const CPeParser& p) {
  const std::vector<ImportDescriptor> imports = ImportDescriptors(p);
  TextBudget(p).Parse(CPeParser::ImportDescriptorText(imports));
  size_t thunks = 0;
  TextBudget lists(p);
  for (const std::string& t : p.ThunkTexts(imports)) lists.Parse(t);
  for (const ImportDescriptor& d : imports) thunks += d.thunks.size() + 1;
  if (thunks > 64) return;
  (void)p.ImportDescriptorText();
  (void)p.ThunkTexts();
  (void)p.ThunkText(0);
  (void)p.ThunkText(static_cast<int>(imports.size()));
}

// Every part of the table of part kinds as the viewer's tab shows it (its
// rows, what it shows with no row selected, the details of its first and
// last rows, its bytes) and every section the text dump prints from it.
void RenderParts(const CPeParser& p, const DirectoryParts& d) {
  for (const DirectoryPart& part : d.parts) {
    const PartRows rows = RowsOf(p, d, part);
    (void)SummaryOf(p, d, part);
    if (!rows.empty()) {
      (void)DetailsOf(p, d, part, 0);
      (void)DetailsOf(p, d, part, rows.size() - 1);
    }
    const PartBytes bytes = BytesOf(p, d, part);
    (void)p.Bytes().Clip(bytes.offset, bytes.size);
  }
  size_t cells = 0;
  DumpDirectoryTables(p, d, [&cells](const std::vector<std::string>& line) { cells += line.size(); });
  (void)cells;
}

// The directories beyond the pages, the signatures, the provenance and the
// findings: each walked, listed as the parts of the directories view and
// written as `quillet-dump --json` writes them (the texts and the JSON go
// nowhere: what is fuzzed is every walk, every part and every writer).
//
// The passes over the whole file (checksum, entropy, the Authenticode digest)
// are plain loops over its bytes; an insertion can pad a file to hundreds of
// megabytes of zeros (a huge FileAlignment), which they would read for
// seconds under the sanitizers and learn nothing more from. They run on files
// up to 4 MiB: every input of fuzz_image, and most files fuzz_insert makes.
// So do the directory tables, whose counts are bounded by the file's size:
// a debug directory over a zero tail of such a file is millions of entries.
constexpr uint64_t kWholeFilePasses = 4u << 20;

void RenderDirectoriesAndFacts(const CPeParser& p) {
  const bool whole = p.Bytes().size() <= kWholeFilePasses;
  const DirectoryParts d = whole ? ReadDirectoryParts(p, 0) : DirectoryParts{};
  if (whole) RenderParts(p, d);
  const ImageFacts& facts = d.facts;
  // The writer's string is emptied between values, as a stream's would be.
  constexpr size_t kSinkFlush = 64 * 1024;
  std::string sink;
  JsonWriter w(sink);
  w.BeginObject();
  // Packed fields are copied before they become optionals (no reference to a misaligned field).
  if (const IMAGE_FILE_HEADER* fh = p.GetFileHeader())
    WriteFileHeaderFlags(w, uint64_t{fh->Machine}, uint64_t{fh->Characteristics});
  if (const auto opt = p.OptionalHeaderOffset())
    WriteOptionalHeaderFlags(w, p.Bytes().Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem)),
                             p.Bytes().Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics)));
  for (int i = 0, n = p.GetSectionCount(); i < n; ++i) {
    const IMAGE_SECTION_HEADER* h = p.GetSectionHeader(i);
    WriteSectionFlags(w.Key("s").BeginObject(), p, h, h ? std::optional<uint64_t>(uint64_t{h->Characteristics}) : std::nullopt);
    WriteSectionEntropy(w.Key("entropy"), facts.entropy, static_cast<size_t>(i));
    w.EndObject();
    if (sink.size() > kSinkFlush) sink.clear();
  }
  if (whole) WriteDirectoryMembers(w, p);
  sink.clear();
  if (whole) WriteProvenanceMembers(w, p, facts, 0);
  w.EndObject();
}

}  // namespace

// The code from every known start (entry, exports, symbols, TLS callbacks,
// exception and CFG starts), a bounded count from each, and from a few fixed RVAs.
void RenderCode(const CPeParser& p) {
  const CodeNames names(p);
  CodeReader reader(p, names);
  std::vector<uint32_t> starts = names.FunctionStarts();
  if (starts.size() > 256) starts.resize(256);
  for (uint32_t rva : {0u, 0x1000u, 0x0FFFFFFFu, 0xFFFFFFFFu}) starts.push_back(rva);
  for (uint32_t rva : starts) {
    const CodeListing listing = reader.Decode(rva, 24, 4096);
    for (const CodeInstruction& insn : listing.instructions)
      if (insn.length == 0 || insn.length > sizeof insn.bytes) __builtin_trap();
  }
  for (size_t i = 0; i < names.All().size() && i < 64; ++i) (void)TextAt(p, names.All()[i].rva);
}

// The file's strings, whole and fed in odd pieces (the same runs either way),
// with their places; every run lies in the file and holds graphic characters.
// A pass over the whole file, so on files up to 4 MiB only (as above).
void RenderStrings(const CPeParser& p) {
  const ImageBytes& image = p.Bytes();
  if (image.size() > kWholeFilePasses) return;
  const std::span<const uint8_t> bytes(image.data(), size_t(image.size()));
  for (const uint32_t min : {1u, 4u}) {
    StringsOptions options;
    options.min = min;
    StringsTable whole = WalkStrings(bytes, options);
    StringsScanner scanner(options, OutputBound(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += 7) scanner.Take(at, bytes.subspan(at, std::min<size_t>(7, bytes.size() - at)));
    const StringsTable pieces = scanner.Finish();
    if (pieces.rows.size() != whole.rows.size()) __builtin_trap();
    for (size_t i = 0; i < whole.rows.size(); ++i) {
      const FoundString& s = whole.rows[i];
      if (s.offset != pieces.rows[i].offset || s.text != pieces.rows[i].text || s.text.size() < min) __builtin_trap();
      const uint64_t width = s.encoding == StringEncoding::kUtf16le ? 2 : 1;
      if (s.offset > bytes.size() || s.text.size() > (bytes.size() - s.offset) / width) __builtin_trap();
      if (i > 0 && whole.rows[i - 1].offset > s.offset) __builtin_trap();
    }
    PlaceStrings(p, whole);
  }
}

void RenderEverything(CPeParser& p) {
  for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kFile, HeaderArea::kOptional, HeaderArea::kNt,
                          HeaderArea::kSections, HeaderArea::kDirectories})
    TextBudget(p).Parse(HeaderDumpText(p, area));
  (void)HeaderFieldsOf(p);
  RenderStrings(p);
  if (!p.HoldsPeImage()) return;
  TextBudget(p).Parse(p.SectionTableText());
  TextBudget(p).Parse(p.DataDirectoryText());
  RenderImports(p);
  (void)ExportDirectoryFieldsOf(p);
  TextBudget(p).Parse(p.ExportText());
  RenderResources(p);
  RenderRelocations(p);
  RenderDirectoriesAndFacts(p);
  RenderCode(p);
  (void)p.GetImageBase();
  for (uint32_t rva : {0u, 0x1000u, 0x2000u, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    (void)p.RvaToFoa(rva);
    (void)p.RvaToFoa64(uint64_t(rva) | (uint64_t(rva & 1) << 32));
    (void)ConvertRva(p, CPeParser::Hex32(rva));
  }
}

