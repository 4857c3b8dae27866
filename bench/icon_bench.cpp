// `--extract-icons` over many group icons whose file names collide: names that
// differ only in characters a file name cannot hold, so all of them become
// "GROUP_ICON-I_____-1033.ico" and its numbered followers. Each name costs
// one open, so the time grows with the number of groups, not its square.
// Target: 12,000 colliding groups in well under a few seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "IconExtract.h"
#include "Output.h"
#include "PeBuilder.h"
#include "format/PeParser.h"
#include "format/ResourceStructs.h"
#include "walk/ResourceWalk.h"

namespace {

template <class T>
std::vector<uint8_t> Raw(const T& v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// `groups` RT_GROUP_ICON resources named "I" and five characters of
// "\\:*?\"<>|_" (each turned into '_' in a file name), all naming icon 1.
std::vector<uint8_t> CollidingGroups(uint32_t groups) {
  static const char16_t kCollide[] = u"\\:*?\"<>|_";
  PeSpec spec;
  spec.kind = PE_32;
  const uint32_t size = 0x400000;
  spec.sections = {{".rsrc", 0x1000, size, 0x400, size, 0x40000040, {}}};
  spec.resourceSection = 0;
  const std::vector<uint8_t> icon = IconDib(1, 1, 8, 0);
  spec.resources.push_back({{RT_ICON, {}}, {1, {}}, 1033, icon, 0});
  std::vector<uint8_t> group = Raw(GRPICONDIR{0, 1, 1});
  const std::vector<uint8_t> entry = Raw(GRPICONDIRENTRY{1, 1, 0, 0, 1, 1, uint32_t(icon.size()), 1});
  group.insert(group.end(), entry.begin(), entry.end());
  for (uint32_t i = 0; i < groups; ++i) {
    std::u16string name = u"I";
    for (uint32_t k = 0, n = i; k < 5; ++k, n /= 9) name.push_back(kCollide[n % 9]);
    spec.resources.push_back({{RT_GROUP_ICON, {}}, {0, name}, 1033, group, 0});
  }
  return BuildPe(spec);
}

void BM_ExtractCollidingIcons(benchmark::State& state) {
  const uint32_t groups = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> bytes = CollidingGroups(groups);
  CPeParser parser;
  parser.Attach(PE_32, bytes.data(), bytes.size());
  char tmpl[] = "/tmp/quillet-icons-XXXXXX";
  const std::string base = ::mkdtemp(tmpl);
  size_t run = 0;
  for (auto _ : state) {
    const std::string dir = base + "/" + std::to_string(run++);
    Out out(true);
    if (!ExtractIcons(parser, dir, out, "icon_bench")) state.SkipWithError("extraction failed");
    state.counters["lines"] = static_cast<double>(std::count(out.buf().begin(), out.buf().end(), '\n'));
    out.buf().clear();
    state.PauseTiming();
    // How many of the files written share the one name (and its numbers).
    size_t shared = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      shared += e.path().filename().string().rfind("GROUP_ICON-I_____-1033.", 0) == 0;
    state.counters["one name"] = static_cast<double>(shared);
    std::filesystem::remove_all(dir, ec);
    state.ResumeTiming();
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}
BENCHMARK(BM_ExtractCollidingIcons)->Arg(2000)->Arg(12000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
