// Throughput of our MD5 against OpenSSL's over the same 256 MiB buffer, and
// the ratio of the two (ours / OpenSSL; 1.0 is parity).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Md5.h"

namespace {

// Each iteration hashes the whole buffer, so the benchmarks report iterations times this size as
// the bytes processed.
constexpr size_t kBufferSize = size_t{256} << 20;

const std::vector<uint8_t>& Buffer() {
  // Filled once on first call and shared by both benchmarks and the check in main, so every run
  // hashes the same bytes and the fill stays out of the timings; the fixed seed gives the same
  // contents each run.
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> bytes(kBufferSize);
    std::mt19937_64 random(1321);
    // kBufferSize is a multiple of 8, so each 64-bit word fits whole: 256 << 20 bytes take
    // 33,554,432 words.
    for (size_t i = 0; i < bytes.size(); i += 8) {
      const uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, sizeof word);
    }
    return bytes;
  }();
  return buffer;
}

Md5Digest Ours(const std::vector<uint8_t>& bytes) { return Md5Of(bytes); }

Md5Digest OpenSsl(const std::vector<uint8_t>& bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  // EVP_Digest returns 1 on success; any other result leaves an all-zero digest.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) digest.fill(0);
  return digest;
}

void BM_Md5Ours(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(Ours(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_Md5OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(OpenSsl(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// MinTime(2.0) keeps each benchmark running for at least two seconds of iterations over the
// buffer.
BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints as usual and keeps the best throughput of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Skips failed runs and aggregate rows such as means of repetitions, so only measured runs
      // count.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // SetBytesProcessed is what gives a run this counter.
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      // operator[] inserts 0 for a new name, so the first run's rate always wins the max;
      // repetitions of one function share one entry.
      double& best = m_best[run.run_name.function_name];
      best = std::max(best, static_cast<double>(rate->second));
    }
  }
  double Best(const std::string& name) const {
    const auto it = m_best.find(name);
    // A benchmark that never reported gives 0, which main reads as not run.
    return it == m_best.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> m_best;
};

}  // namespace

int main(int argc, char** argv) {
  // The digests must agree before anything is timed; a mismatch exits with status 1.
  if (Ours(Buffer()) != OpenSsl(Buffer())) {
    std::fprintf(stderr, "md5_bench: our digest differs from OpenSSL's\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Best("BM_Md5Ours");
  const double openssl = reporter.Best("BM_Md5OpenSsl");
  // Both must have run, since a filter can leave one out; rates are divided by 1 << 20 for MiB/s.
  if (ours > 0 && openssl > 0) {
    std::printf("\nours %.0f MiB/s, OpenSSL %.0f MiB/s, ratio ours/OpenSSL %.3f\n", ours / (1 << 20),
                openssl / (1 << 20), ours / openssl);
  }
  benchmark::Shutdown();
  return 0;
}
