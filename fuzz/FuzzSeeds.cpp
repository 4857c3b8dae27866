// Writes the fixture builder's images into a folder, as seeds for the fuzz
// targets: with them the fuzzers reach the tables deep in an image (imports,
// exports, resources, version records, relocations) even where no corpus
// folder is given.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PeBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fuzz_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::pair<std::string, PeSpec>> specs;
  for (int kind : {PE_32, PE_64}) {
    const std::string k = kind == PE_32 ? "32" : "64";
    specs.push_back({"three-sections-" + k, ThreeSectionSpec(kind)});
    specs.push_back({"imports-exports-" + k, ImportExportSpec(kind)});
    specs.push_back({"resources-relocations-" + k, ResourceRelocSpec(kind)});
  }
  specs.push_back({"many-relocations", ManyRelocationsSpec(200)});
  int written = 0;
  for (const auto& [name, spec] : specs) {
    const std::vector<uint8_t> bytes = BuildPe(spec);
    std::ofstream out(dir + "/" + name + ".exe", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
    ++written;
  }
  std::printf("%d seeds\n", written);
  return 0;
}
