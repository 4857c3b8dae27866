#include "FuzzRender.h"

#include <cstdint>
#include <string>

#include "format/PeParser.h"
#include "text/AddressConverter.h"
#include "text/ExportDirectoryFields.h"
#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "text/ResourceText.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/IconFile.h"
#include "walk/ManifestText.h"
#include "walk/RelocWalk.h"
#include "walk/ResourceWalk.h"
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

}  // namespace

void RenderEverything(CPeParser& p) {
  for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kFile, HeaderArea::kOptional, HeaderArea::kNt,
                          HeaderArea::kSections, HeaderArea::kDirectories})
    (void)ParseTable(HeaderDumpText(p, area));
  (void)HeaderFieldsOf(p);
  if (!p.HoldsPeImage()) return;
  (void)ParseTable(p.SectionTableText());
  (void)ParseTable(p.DataDirectoryText());
  (void)ParseTable(p.ImportDescriptorText());
  for (const std::string& t : p.ThunkTexts()) (void)ParseTable(t);
  (void)p.ThunkText(0);
  (void)ExportDirectoryFieldsOf(p);
  (void)ParseTable(p.ExportText());
  RenderResources(p);
  RenderRelocations(p);
  (void)p.GetImageBase();
  for (uint32_t rva : {0u, 0x1000u, 0x2000u, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    (void)p.RvaToFoa(rva);
    (void)p.RvaToFoa64(uint64_t(rva) | (uint64_t(rva & 1) << 32));
    (void)ConvertRva(p, CPeParser::Hex32(rva));
  }
}

