// What the viewer's digest pass costs: MD5 alone against MD5 and SHA-256 fed
// from the same reads, over one 256 MiB file in the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "FileDigests.h"
#include "Md5.h"

namespace {

constexpr size_t kFileSize = size_t{256} << 20;

// The file, written once, removed at exit; its descriptor.
int File() {
  static const int fd = [] {
    std::string path = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/quillet-digest-XXXXXX");
    const int out = ::mkstemp(path.data());
    if (out < 0) std::abort();
    ::unlink(path.c_str());
    std::vector<uint8_t> block(1 << 20);
    std::mt19937 random(1321);
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    for (size_t done = 0; done < kFileSize; done += block.size())
      if (::write(out, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
    return out;
  }();
  return fd;
}

void Md5Alone(benchmark::State& state) {
  const std::atomic<bool> running{false};
  File();  // written before the clock starts
  for (auto _ : state) benchmark::DoNotOptimize(Md5TextOf(File(), running));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void Md5AndSha256(benchmark::State& state) {
  const std::atomic<bool> running{false};
  int reports = 0;
  File();
  for (auto _ : state) benchmark::DoNotOptimize(DigestFileOf(File(), running, [&](int) { ++reports; }));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  state.counters["progress_reports"] = benchmark::Counter(reports, benchmark::Counter::kAvgIterations);
}

BENCHMARK(Md5Alone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(Md5AndSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
