// Every renderer of the pages over the two largest images the viewer is built
// for: a DLL with 65,535 named exports and an image with 2,000 import
// descriptors of 50 thunks each. Target: all renderers of both together in
// under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "text/HeaderDumps.h"
#include "PeBuilder.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

std::string Numbered(const char* prefix, unsigned i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%05u", prefix, i);
  return buf;
}

// One section of 4 MiB at 0x1000 holds the tables.
PeSpec OneLargeSection(int kind) {
  PeSpec spec;
  spec.kind = kind;
  spec.sections = {{".data", 0x1000, 0x400000, 0x400, 0x400000, 0xC0000040, {}}};
  return spec;
}

const std::vector<uint8_t>& ExportsDll() {
  static const std::vector<uint8_t> bytes = [] {
    PeSpec spec = OneLargeSection(PE_32);
    spec.characteristics = 0x2102;
    ExportSpec e;
    e.dll = "exports.dll";
    // Names in alphabetical order, function indexes in another order.
    for (unsigned i = 0; i < 65535; ++i) e.names.push_back({Numbered("ExportedFunction", i), uint16_t((i * 7919u) % 65535u)});
    spec.exports = e;
    spec.exportSection = 0;
    return BuildPe(spec);
  }();
  return bytes;
}

const std::vector<uint8_t>& ImportsImage(int kind) {
  static std::vector<uint8_t> images[2];
  std::vector<uint8_t>& bytes = images[kind == PE_64];
  if (bytes.empty()) {
    PeSpec spec = OneLargeSection(kind);
    for (unsigned d = 0; d < 2000; ++d) {
      ImportSpec imp;
      imp.dll = Numbered("library", d) + ".dll";
      for (unsigned k = 0; k < 50; ++k) imp.entries.push_back({Numbered("ImportedFunction", k), uint16_t(k), 0});
      spec.imports.push_back(std::move(imp));
    }
    spec.importSection = 0;
    bytes = BuildPe(spec);
  }
  return bytes;
}

// Everything the pages render for one load of an image.
size_t RenderAll(const CPeParser& p) {
  size_t n = 0;
  n += p.SectionTableText().size();
  n += p.DataDirectoryText().size();
  n += p.ImportDescriptorText().size();
  for (const std::string& t : p.ThunkTexts()) n += t.size();
  n += p.ExportText().size();
  for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kFile, HeaderArea::kOptional, HeaderArea::kNt,
                          HeaderArea::kSections, HeaderArea::kDirectories})
    n += HeaderDumpText(p, area).size();
  return n;
}

void BM_Exports65535(benchmark::State& state) {
  const auto& b = ExportsDll();
  for (auto _ : state) {
    CPeParser p;
    p.Attach(PE_32, const_cast<uint8_t*>(b.data()), b.size());
    benchmark::DoNotOptimize(p.ExportText());
  }
}
BENCHMARK(BM_Exports65535)->Unit(benchmark::kMillisecond);

void BM_Imports2000x50(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto& b = ImportsImage(kind);
  for (auto _ : state) {
    CPeParser p;
    p.Attach(kind, const_cast<uint8_t*>(b.data()), b.size());
    benchmark::DoNotOptimize(p.ImportDescriptorText());
    benchmark::DoNotOptimize(p.ThunkTexts());
  }
}
BENCHMARK(BM_Imports2000x50)->Arg(PE_32)->Arg(PE_64)->Unit(benchmark::kMillisecond);

// The target: every renderer over both images, per iteration.
void BM_AllRenderersBothImages(benchmark::State& state) {
  const auto& exports = ExportsDll();
  const auto& imports = ImportsImage(PE_32);
  size_t rows = 0;
  for (auto _ : state) {
    CPeParser a, b;
    a.Attach(PE_32, const_cast<uint8_t*>(exports.data()), exports.size());
    b.Attach(PE_32, const_cast<uint8_t*>(imports.data()), imports.size());
    rows = RenderAll(a) + RenderAll(b);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["bytes_of_text"] = static_cast<double>(rows);
}
BENCHMARK(BM_AllRenderersBothImages)->Unit(benchmark::kMillisecond);

// The same texts read back into rows, as the lists take them.
void BM_ParseExportTable(benchmark::State& state) {
  const auto& b = ExportsDll();
  CPeParser p;
  p.Attach(PE_32, const_cast<uint8_t*>(b.data()), b.size());
  const std::string text = p.ExportText();
  for (auto _ : state) benchmark::DoNotOptimize(ParseTable(text));
}
BENCHMARK(BM_ParseExportTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
