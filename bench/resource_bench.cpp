// The resource and relocation pages' model work: the walks and every text
// they render, over a crafted image with a million relocation entries, a
// crafted image with 20,000 resources, and the real DLLs named by
// QUILLET_BENCH_DLLS (paths separated by ':'; the largest PE files at hand,
// such as wine's shell32.dll and mshtml.dll). Target: a million relocation
// entries walked and rendered in well under a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <string>

#include "walk/IconFile.h"
#include "walk/ManifestText.h"
#include "PeBuilder.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/RelocWalk.h"
#include "text/ResourceText.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/VersionInfo.h"

namespace {

constexpr uint32_t kRelocEntries = 1000000;

// .text of 4 MiB whose every 32-bit word is patched by a HIGHLOW entry (1,024
// per page), and .reloc holding the blocks.
const std::vector<uint8_t>& MillionRelocations() {
  static const std::vector<uint8_t> bytes = BuildPe(ManyRelocationsSpec(kRelocEntries));
  return bytes;
}

// 20,000 resources under 20 types, each in two languages, and a version record.
const std::vector<uint8_t>& ManyResources() {
  static const std::vector<uint8_t> bytes = BuildPe(ManyResourcesSpec());
  return bytes;
}

// Everything the relocation page shows: the blocks and the entries of all.
size_t RelocationPage(const CPeParser& p) {
  const RelocTable table = WalkRelocations(p);
  size_t n = RelocBlockText(table).size();
  for (const std::string& t : RelocEntryTexts(p, table)) n += t.size();
  return n;
}

// Everything the resource page can show: the tree, the data rows of every
// type, the version records and manifests, and every group icon.
size_t ResourcePage(const CPeParser& p) {
  const ResourceTree tree = WalkResources(p);
  size_t n = tree.nodes.size();
  for (size_t i = 0; i < tree.nodes.size(); ++i) n += ResourceLabel(tree, i).size();
  for (size_t i = 0; i < tree.typeCount; ++i) n += ResourceDataText(tree, i).size();
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const ResourceNode& node = tree.nodes[i];
    if (node.kind != ResourceNode::kData) continue;
    const ResourceNode& type = tree.nodes[tree.TypeIndexOf(i)];
    if (type.id.named) continue;
    if (type.id.id == RT_VERSION) n += VersionInfoText(VersionInfoOf(p, node.data)).size();
    if (type.id.id == RT_MANIFEST) n += ManifestText(p, node.data).size();
  }
  for (const GroupPicture& g : AllGroupIconFiles(p, tree)) n += g.file.bytes.size();
  return n;
}

void RunPage(benchmark::State& state, size_t (*page)(const CPeParser&), std::span<const uint8_t> bytes, int kind) {
  size_t n = 0;
  for (auto _ : state) {
    CPeParser p;
    p.Attach(kind, const_cast<uint8_t*>(bytes.data()), bytes.size());
    n = page(p);
    benchmark::DoNotOptimize(n);
  }
  state.counters["bytes_of_output"] = static_cast<double>(n);
}

// The target: all blocks and all entries of a million relocations.
void BM_MillionRelocations(benchmark::State& state) { RunPage(state, RelocationPage, MillionRelocations(), PE_32); }
BENCHMARK(BM_MillionRelocations)->Unit(benchmark::kMillisecond);

void BM_TwentyThousandResources(benchmark::State& state) { RunPage(state, ResourcePage, ManyResources(), PE_64); }
BENCHMARK(BM_TwentyThousandResources)->Unit(benchmark::kMillisecond);

void BM_RelocWalkOnly(benchmark::State& state) {
  const auto& b = MillionRelocations();
  for (auto _ : state) {
    CPeParser p;
    p.Attach(PE_32, const_cast<uint8_t*>(b.data()), b.size());
    benchmark::DoNotOptimize(WalkRelocations(p));
  }
}
BENCHMARK(BM_RelocWalkOnly)->Unit(benchmark::kMillisecond);

// A page of the list: the text of one block read back into rows, as the list takes it.
void BM_ParseOneBlock(benchmark::State& state) {
  const auto& b = MillionRelocations();
  CPeParser p;
  p.Attach(PE_32, const_cast<uint8_t*>(b.data()), b.size());
  const RelocTable table = WalkRelocations(p);
  for (auto _ : state) benchmark::DoNotOptimize(ParseTable(RelocEntryText(p, table.blocks[0])));
}
BENCHMARK(BM_ParseOneBlock)->Unit(benchmark::kMicrosecond);

// Each real DLL named in QUILLET_BENCH_DLLS, loaded as the viewer loads it.
void RegisterRealFiles() {
  const char* list = std::getenv("QUILLET_BENCH_DLLS");
  if (list == nullptr) return;
  static std::vector<std::unique_ptr<CPeFile>> files;
  std::string all = list;
  for (size_t start = 0; start <= all.size();) {
    const size_t colon = std::min(all.find(':', start), all.size());
    const std::string path = all.substr(start, colon - start);
    start = colon + 1;
    if (path.empty()) continue;
    auto file = std::make_unique<CPeFile>();
    file->Load(path);
    if (!IsPeKind(file->Kind())) continue;
    CPeFile* f = file.get();
    files.push_back(std::move(file));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::span<const uint8_t> bytes(f->Base(), f->MappedSize());
    using Page = size_t (*)(const CPeParser&);
    const std::pair<std::string, Page> pages[] = {{"BM_RealResources/", &ResourcePage},
                                                  {"BM_RealRelocations/", &RelocationPage}};
    for (const auto& [title, page] : pages)
      benchmark::RegisterBenchmark((title + name).c_str(), [bytes, kind = f->Kind(), run = page](benchmark::State& state) {
        RunPage(state, run, bytes, kind);
      })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterRealFiles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
