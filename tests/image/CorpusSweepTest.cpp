// Loads every file of the hostile corpus named by QUILLET_CORPUS_DIR and walks
// everything the viewer would show. Under the sanitizers this proves that no
// read leaves the mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "text/AddressConverter.h"
#include "text/ExportDirectoryFields.h"
#include "text/FileLayout.h"
#include "text/HeaderDumps.h"
#include "text/HeaderFields.h"
#include "walk/DebugWalk.h"
#include "walk/IconFile.h"
#include "walk/ManifestText.h"
#include "PeBuilder.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/RelocWalk.h"
#include "text/ResourceText.h"
#include "walk/ResourceWalk.h"
#include "edit/SectionInsertion.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/VersionInfo.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  const char* dir = std::getenv("QUILLET_CORPUS_DIR");
  if (dir == nullptr || *dir == '\0') return files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every RVA worth trying: the edges of each section and of the image, and a
// spread across the 32-bit space.
std::vector<uint32_t> RvasToTry(CPeParser& p) {
  std::vector<uint32_t> rvas = {0, 1, 0x1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  const int n = p.GetSectionCount();
  for (int i = 0; i < n && i < 4096; ++i) {
    const IMAGE_SECTION_HEADER* h = p.GetSectionHeader(i);
    for (uint32_t d : {0u, 1u, h->VirtualSize, h->SizeOfRawData}) {
      rvas.push_back(h->VirtualAddress + d);
      rvas.push_back(h->VirtualAddress + d - 1);
    }
  }
  for (uint32_t r = 0; r < 0xF0000000u; r += 0x0FEDCBA9u) rvas.push_back(r);
  return rvas;
}

}  // namespace

TEST(CorpusSweep, EveryFileLoadsAndNavigates) {
  const auto files = CorpusFiles();
  if (files.empty()) {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set (or holds no files): the corpus sweep checked nothing\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  size_t pe = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    CPeFile file;
    file.Load(path.string());
    EXPECT_FALSE(file.LoadSummary().empty());
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    (void)HeaderFieldsOf(p);
    (void)p.GetDosHeader();
    (void)p.GetNtHeaders();
    (void)p.GetFileHeader();
    (void)p.GetOptionalHeader();
    (void)p.GetSectionTable();
    // The hex view's status line, at the start, every 8 bytes of the first
    // 64 KiB and the last bytes: something is named wherever the file has bytes.
    const FileLayout layout(p);
    const uint64_t size = file.FileSize();
    for (uint64_t off = 0; off < std::min<uint64_t>(size, 0x10000); off += 8) EXPECT_FALSE(layout.Text(off).empty()) << off;
    for (uint64_t back = 1; back <= std::min<uint64_t>(size, 64); ++back) EXPECT_FALSE(layout.Text(size - back).empty());
    EXPECT_TRUE(layout.Text(size).empty());
    if (!p.HoldsPeImage()) continue;
    ++pe;
    (void)p.SectionTableText();
    for (int i = 0; i < p.DataDirectoryCount(); ++i) (void)p.RvaToFoa(p.DirectoryEntry(i)->VirtualAddress);
    (void)p.GetImportDirectory();
    (void)p.GetExportDirectory();
    for (uint32_t rva : RvasToTry(p)) {
      (void)p.RvaToFoa(rva);
      (void)p.RvaToFoa64(rva);
      (void)ConvertRva(p, CPeParser::Hex32(rva));
    }
    file.Close();
  }
  std::cout << "[ corpus  ] " << files.size() << " files, " << pe << " PE images\n";
}

namespace {

// Every table and dump of the pages, as the viewer builds them after a load.
void RenderEverything(CPeParser& p) {
  for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kFile, HeaderArea::kOptional, HeaderArea::kNt,
                          HeaderArea::kSections, HeaderArea::kDirectories})
    (void)ParseTable(HeaderDumpText(p, area));
  if (!p.HoldsPeImage()) return;
  (void)ParseTable(p.SectionTableText());
  (void)ParseTable(p.DataDirectoryText());
  size_t descriptors = 0;
  ForEachRow(p.ImportDescriptorText(), [&](std::string_view) { ++descriptors; });
  const std::vector<std::string> thunks = p.ThunkTexts();
  EXPECT_EQ(thunks.size(), descriptors);
  for (const std::string& t : thunks) (void)ParseTable(t);
  if (descriptors > 0) {
    EXPECT_EQ(p.ThunkText(static_cast<int>(descriptors - 1)), thunks.back());
  }
  (void)ExportDirectoryFieldsOf(p);
  (void)ParseTable(p.ExportText());

  const ResourceTree tree = WalkResources(p);
  for (size_t i = 0; i < tree.typeCount; ++i) (void)ParseTable(ResourceDataText(tree, i));
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].kind != ResourceNode::kData) continue;
    (void)ParseTable(VersionInfoText(VersionInfoOf(p, tree.nodes[i].data)));
    (void)ManifestText(p, tree.nodes[i].data);
    (void)PictureOf(p, tree, i);
  }
  const RelocTable relocs = WalkRelocations(p);
  (void)ParseTable(RelocBlockText(relocs));
  EXPECT_EQ(RelocEntryTexts(p, relocs).size(), relocs.blocks.size());
}

}  // namespace

// Renders every page of every corpus file, then runs the section insertion on
// a writable copy: a refusal leaves the copy byte for byte as it was and
// writes no backup; an insertion appends the new section's raw data.
TEST(CorpusSweep, EveryFileRendersAndInsertionIsSafe) {
  const auto files = CorpusFiles();
  if (files.empty()) {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set (or holds no files): the corpus sweep checked nothing\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  size_t added = 0, refused = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    TempDir dir;
    const std::vector<uint8_t> original = ReadFileBytes(path.string());
    const std::string copy = dir.Write("copy.exe", original);
    CPeFile file;
    file.Load(copy);
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    RenderEverything(p);
    if (!IsPeKind(file.Kind())) continue;

    const InsertionResult r = InsertSection(file, p, "mobu", "1000", true);
    file.Close();
    const std::vector<uint8_t> after = ReadFileBytes(copy);
    if (r.outcome == InsertionResult::kAdded) {
      ++added;
      EXPECT_GE(r.header.PointerToRawData, original.size());
      EXPECT_EQ(after.size(), uint64_t(r.header.PointerToRawData) + r.header.SizeOfRawData);
      // Only the new header, NumberOfSections, SizeOfImage and CheckSum
      // changed; every other byte of the file is where it was. Where the
      // headers had no room for it, they grew by one FileAlignment and what
      // followed them moved up as far, with the file pointers into it: those
      // of the section table, the symbol table and the debug entries.
      std::vector<uint8_t> oldBytes = original;
      CPeParser o;
      o.Attach(file.Kind(), oldBytes.data(), oldBytes.size());
      const uint64_t nt = *o.NtHeadersOffset();
      const uint64_t table = *o.SectionTableOffset();
      const uint64_t slot = table + 40 * uint64_t(o.GetFileHeader()->NumberOfSections);
      const auto field = [](const std::vector<uint8_t>& b, uint64_t at) {
        uint32_t v = 0;
        if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
        return v;
      };
      const uint64_t from = field(original, nt + 24 + 60);
      const uint64_t grew = field(after, nt + 24 + 60) - from;
      std::vector<uint8_t> before = original;
      std::vector<std::pair<uint64_t, uint64_t>> edits = {{slot, 40}, {nt + 6, 2}, {nt + 24 + 56, 4}, {nt + 24 + 64, 4}};
      if (grew != 0) {
        EXPECT_EQ(grew, field(original, nt + 24 + 36)) << "by one FileAlignment";
        before.insert(before.begin() + static_cast<std::ptrdiff_t>(from), grew, uint8_t{0});
        edits.insert(edits.end(), {{table, slot - table}, {nt + 4 + 8, 4}, {nt + 24 + 60, 4}});
        for (const DebugEntry& e : WalkDebugDirectory(o).entries) {
          const uint64_t at = e.fileOffset + offsetof(IMAGE_DEBUG_DIRECTORY, PointerToRawData);
          edits.push_back({at >= from ? at + grew : at, 4});
        }
      }
      for (const auto& [at, n] : edits) {
        if (at + n > std::min(before.size(), after.size())) {
          ADD_FAILURE() << "edit at " << at << " past the file";
          continue;
        }
        std::copy(after.begin() + at, after.begin() + at + n, before.begin() + at);
      }
      EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
      EXPECT_EQ(ReadFileBytes(dir.File("copy.bak")), original);
      CPeFile again;
      again.Load(copy);
      CPeParser q;
      q.Attach(again.Kind(), again.Base(), again.FileSize());
      RenderEverything(q);
    } else {
      if (r.outcome == InsertionResult::kRefused) {
        ++refused;
        EXPECT_FALSE(r.message.empty());
        EXPECT_FALSE(fs::exists(dir.File("copy.bak")));
      }
      EXPECT_EQ(after, original);
    }
  }
  std::cout << "[ corpus  ] insertion: " << added << " added, " << refused << " refused\n";
}
