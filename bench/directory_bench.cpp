// The directory walks over their largest crafted tables: the walk of a
// million .pdata entries (which only counts them), every entry with its unwind
// information decoded, a TLS callback array that runs to the end of a 4 MiB
// file, and 200,000 COFF symbols with long names. Target: each in well under
// a second, the exception walk itself in microseconds.
#include <benchmark/benchmark.h>

#include "DirectoryBuilders.h"
#include "format/PeParser.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/ExceptionWalk.h"
#include "walk/TlsWalk.h"

namespace {

struct Built {
  explicit Built(const PeSpec& spec) : bytes(BuildPe(spec)) { parser.Attach(spec.kind, bytes.data(), bytes.size()); }
  std::vector<uint8_t> bytes;
  CPeParser parser;
};

Built& MillionPdata() {
  static Built b(ExceptionSpec(0x8664, 1000000));
  return b;
}

Built& EndlessTls() {
  static Built b([] {
    PeSpec spec = TlsSpec(PE_64, {0x140001000ull}, false);
    spec.sections.back().sizeOfRawData = spec.sections.back().virtualSize = 4 << 20;
    spec.sizeOfImage = kDirsRva + (4 << 20);
    spec.patch = [](std::vector<uint8_t>& bytes) {
      for (size_t at = kDirsRaw + 0x40; at + 8 <= bytes.size(); at += 8) Put64(bytes, at, 0x140001000ull);
    };
    return spec;
  }());
  return b;
}

Built& ManySymbols() {
  static Built b([] {
    std::vector<CoffSymbolSpec> symbols;
    for (int i = 0; i < 200000; ++i) symbols.push_back({"symbol_with_a_long_name_" + std::to_string(i), uint32_t(i), 1, 0x20, 2, 0});
    return CoffSymbolImage(symbols);
  }());
  return b;
}

void BM_ExceptionWalk(benchmark::State& state) {
  Built& b = MillionPdata();
  for (auto _ : state) benchmark::DoNotOptimize(WalkExceptions(b.parser).count);
}
BENCHMARK(BM_ExceptionWalk);

void BM_ExceptionEntriesAndUnwind(benchmark::State& state) {
  Built& b = MillionPdata();
  for (auto _ : state) {
    const ExceptionTable t = WalkExceptions(b.parser);
    uint64_t sum = 0;
    for (uint64_t i = 0; i < t.count; ++i) {
      const auto e = ExceptionEntryAt(b.parser, t, i);
      if (const auto u = DecodeUnwindInfo(b.parser, e->unwindInfoAddress)) sum += u->countOfCodes;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ExceptionEntriesAndUnwind)->Unit(benchmark::kMillisecond);

void BM_EndlessTlsCallbacks(benchmark::State& state) {
  Built& b = EndlessTls();
  for (auto _ : state) benchmark::DoNotOptimize(WalkTls(b.parser).callbacks.size());
}
BENCHMARK(BM_EndlessTlsCallbacks)->Unit(benchmark::kMillisecond);

void BM_CoffSymbols(benchmark::State& state) {
  Built& b = ManySymbols();
  for (auto _ : state) {
    size_t n = 0;
    ForEachCoffSymbol(b.parser, WalkCoffSymbols(b.parser), [&](const CoffSymbol& s) { n += s.name.size(); });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CoffSymbols)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
