#include "FuzzRender.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DirectoryJson.h"
#include "HeaderFlagsJson.h"
#include "JsonWriter.h"
#include "ProvenanceJson.h"
#include "check/Findings.h"

#include "format/PeParser.h"
#include "text/AddressConverter.h"
#include "text/ExportDirectoryFields.h"
#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "text/ResourceText.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/IconFile.h"
#include "walk/ImportWalk.h"
#include "walk/ManifestText.h"
#include "walk/Overlay.h"
#include "walk/RelocWalk.h"
#include "walk/ResourceWalk.h"
#include "walk/TlsWalk.h"
#include "walk/VersionInfo.h"

namespace {

// The resource tree with everything a page or the dump tool shows of it: the
// labels, paths and data rows of every node, and the contents of the first
// leaves read as every kind of resource.
void RenderResources(CPeParser& p) {
  const ResourceTree tree = WalkResources(p);
  size_t leaves = 0;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    (void)ResourceLabel(tree, i);
    const std::string path = ResourcePath(tree, i);
    const ResourceNode& n = tree.nodes[i];
    if (n.kind != ResourceNode::kData || ++leaves > 64) continue;
    (void)FindResource(tree, path);
    (void)ParseTable(VersionInfoText(VersionInfoOf(p, n.data)));
    (void)ManifestText(p, n.data);
    (void)PictureOf(p, tree, i);
    (void)ParseTable(ResourceDumpText(p, n.data));
  }
  for (size_t i = 0; i < tree.typeCount; ++i) (void)ParseTable(ResourceDataText(tree, i));
  (void)FindResource(tree, "VERSION/1");
  (void)AllGroupIconFiles(p, tree);
}

void RenderRelocations(CPeParser& p) {
  const RelocTable table = WalkRelocations(p);
  (void)ParseTable(RelocBlockText(table));
  for (const std::string& t : RelocEntryTexts(p, table)) (void)ParseTable(t);
}

// The imports walked once, as the viewer walks them, and rendered from the
// walk; the entry points that walk again for themselves (the ones the pages'
// callers name) only when the table is small, so that a hostile table of
// thousands of thunks is not walked and rendered three times per input.
void RenderImports(CPeParser& p) {
  const std::vector<ImportDescriptor> imports = ImportDescriptors(p);
  (void)ParseTable(CPeParser::ImportDescriptorText(imports));
  size_t thunks = 0;
  for (const std::string& t : p.ThunkTexts(imports)) (void)ParseTable(t);
  for (const ImportDescriptor& d : imports) thunks += d.thunks.size() + 1;
  if (thunks > 64) return;
  (void)p.ImportDescriptorText();
  (void)p.ThunkTexts();
  (void)p.ThunkText(0);
  (void)p.ThunkText(static_cast<int>(imports.size()));
}

// The directories beyond the pages, the signatures, the provenance and the
// findings, each walked and written as `quillet-dump --json` writes them (the
// JSON goes nowhere: what is fuzzed is every walk and every writer).
void RenderDirectoriesAndFacts(CPeParser& p) {
  ImageFacts facts = ReadImageFacts(p);
  const TlsDirectory tls = WalkTls(p);
  if (tls.end != TlsDirectory::kNone) facts.tlsCallbacks = tls.callbacks.size();
  std::string sink;
  JsonWriter w(sink);
  w.BeginObject();
  if (const IMAGE_FILE_HEADER* fh = p.GetFileHeader()) WriteFileHeaderFlags(w, fh->Machine, fh->Characteristics);
  if (const auto opt = p.OptionalHeaderOffset())
    WriteOptionalHeaderFlags(w, p.Bytes().Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem)),
                             p.Bytes().Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics)));
  for (int i = 0, n = p.GetSectionCount(); i < n; ++i) {
    const IMAGE_SECTION_HEADER* h = p.GetSectionHeader(i);
    WriteSectionFlags(w.Key("s").BeginObject(), p, h, h ? std::optional<uint64_t>(h->Characteristics) : std::nullopt);
    WriteSectionEntropy(w.Key("entropy"), facts.entropy, static_cast<size_t>(i));
    w.EndObject();
  }
  WriteDirectoryMembers(w, p, tls);
  WriteProvenanceMembers(w, p, facts, 0);
  w.EndObject();
}

}  // namespace

void RenderEverything(CPeParser& p) {
  for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kFile, HeaderArea::kOptional, HeaderArea::kNt,
                          HeaderArea::kSections, HeaderArea::kDirectories})
    (void)ParseTable(HeaderDumpText(p, area));
  (void)HeaderFieldsOf(p);
  if (!p.HoldsPeImage()) return;
  (void)ParseTable(p.SectionTableText());
  (void)ParseTable(p.DataDirectoryText());
  RenderImports(p);
  (void)ExportDirectoryFieldsOf(p);
  (void)ParseTable(p.ExportText());
  RenderResources(p);
  RenderRelocations(p);
  RenderDirectoriesAndFacts(p);
  (void)p.GetImageBase();
  for (uint32_t rva : {0u, 0x1000u, 0x2000u, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    (void)p.RvaToFoa(rva);
    (void)p.RvaToFoa64(uint64_t(rva) | (uint64_t(rva & 1) << 32));
    (void)ConvertRva(p, CPeParser::Hex32(rva));
  }
}

