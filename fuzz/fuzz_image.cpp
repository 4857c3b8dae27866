// libFuzzer target: one input is one file. It is classified and every page is
// rendered (tables, header dumps, converter, resources, relocations) from
// memory, as the viewer shows a loaded file; one input in eight is also
// written out, loaded from disk and given a section insertion on that
// private copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "text/AddressConverter.h"
#include "text/ExportDirectoryFields.h"
#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "walk/IconFile.h"
#include "walk/ManifestText.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/RelocWalk.h"
#include "text/ResourceText.h"
#include "walk/ResourceWalk.h"
#include "edit/SectionInsertion.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/VersionInfo.h"

namespace {

// A private scratch directory for the process, removed at exit.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillet-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return dir;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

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

// The input as a mapping holds it: the file's bytes, then zeros to the end of
// the page, which classification may read.
void RenderFromMemory(const uint8_t* data, size_t size) {
  constexpr size_t kPage = 4096;
  std::vector<uint8_t> view((size + kPage - 1) / kPage * kPage, 0);
  std::copy(data, data + size, view.begin());
  const int kind = size == 0 ? PE_LOAD_FAILED : CPeFile::Classify(view.data(), view.size());
  CPeParser p;
  p.Attach(kind, view.data(), size);
  RenderEverything(p);
}

void LoadAndInsert(const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/input.exe";
  if (!WriteFile(path, data, size)) return;
  {
    CPeFile file;
    file.Load(path);
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    RenderEverything(p);
    if (IsPeKind(file.Kind())) {
      const InsertionResult r = InsertSection(file, p, "fuzz", size & 1 ? "1" : "1000", false);
      file.Close();
      if (r.outcome == InsertionResult::kAdded) {
        CPeFile again;
        again.Load(path);
        CPeParser q;
        q.Attach(again.Kind(), again.Base(), again.FileSize());
        RenderEverything(q);
      }
    }
  }
  ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RenderFromMemory(data, size);
  // Which inputs go through the disk depends on the input alone, so that a
  // finding reproduces.
  uint8_t mix = static_cast<uint8_t>(size);
  for (size_t i = 0; i < size && i < 64; ++i) mix = static_cast<uint8_t>(mix * 31 + data[i]);
  if (mix % 8 == 0) LoadAndInsert(data, size);
  return 0;
}
