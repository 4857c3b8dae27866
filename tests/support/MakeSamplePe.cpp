// Writes the sample PE32 file that the viewer opens when no file is named: a
// small program with code, imports from two DLLs, a few named exports and data.
// With --big 32|64 SIZE it writes instead a sparse PE32 or PE64 file of SIZE
// bytes whose one section's raw data runs to the end; with --hostile NAME one
// of the tables built to blow the pages' text up (for benchmarks):
// "import-names" (2,000 descriptors whose names all point at one 100 KB run
// without a NUL), "export-names" (65,535 names over one such run) and
// "thunk-arrays" (2,000 descriptors whose arrays start 4 bytes apart in one
// array of 30,000 entries), "relocations" (a million HIGHLOW entries, each
// patching one word of a 4 MB .text) and "version-leaves" (65,535 version
// resources sharing one version record of 57 KB); "import-dlls" is no attack
// but a large ordinary table: a PE64 file importing 5,000 functions by name
// from 50 DLLs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "PeBuilder.h"

namespace {

int WriteBig(const char* path, int kind, uint64_t size) {
  if (size < 0x1000 || size - 0x400 > 0xFFFFF000u) return 2;
  PeSpec spec;
  spec.kind = kind;
  const uint32_t raw = static_cast<uint32_t>(size - 0x400);
  spec.sections = {{".data", 0x1000, raw, 0x400, raw, 0xC0000040, {'b', 'i', 'g'}}};
  spec.fileSize = 0x600;
  const std::vector<uint8_t> bytes = BuildPe(spec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The rest is a hole, but for a last byte of data.
  if (!out || ::truncate(path, static_cast<off_t>(size)) != 0) return 1;
  std::ofstream tail(path, std::ios::binary | std::ios::in | std::ios::out);
  tail.seekp(static_cast<std::streamoff>(size - 1));
  tail.put('Q');
  return tail ? 0 : 1;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// One section at RVA 0x1000, raw data at 0x400, holding what `fill` puts in
// it (offsets from the start of the section).
std::vector<uint8_t> OneSection(uint32_t size, int directory, uint32_t directorySize,
                                const std::function<void(std::vector<uint8_t>&)>& fill) {
  PeSpec spec;
  spec.kind = PE_32;
  spec.sections = {{".data", 0x1000, size, 0x400, size, 0xC0000040, {}}};
  spec.directories[static_cast<size_t>(directory)] = {0x1000, directorySize};
  spec.patch = [fill](std::vector<uint8_t>& b) {
    std::vector<uint8_t> section(b.begin() + 0x400, b.end());
    fill(section);
    std::copy(section.begin(), section.end(), b.begin() + 0x400);
  };
  return BuildPe(spec);
}

int WriteHostile(const char* path, const std::string& name) {
  constexpr uint32_t kDescriptors = 2000, kRun = 100000;
  if (name == "import-names") {
    const uint32_t run = kDescriptors * 20 + 20, size = run + kRun + 0x1000;
    return WriteFile(path, OneSection(size, 1, kDescriptors * 20, [&](std::vector<uint8_t>& s) {
             for (uint32_t d = 0; d < kDescriptors; ++d) {
               const IMAGE_IMPORT_DESCRIPTOR desc{0, 0, 0, 0x1000 + run, 0};
               PutBytes(s, d * sizeof desc, &desc, sizeof desc);
             }
             std::fill(s.begin() + run, s.begin() + run + kRun, 'A');
           })) ? 0 : 1;
  }
  if (name == "export-names") {
    constexpr uint32_t kNames = 65535;
    const uint32_t names = 0x100, ordinals = names + 4 * kNames, run = ordinals + 2 * kNames + 16;
    const uint32_t size = run + kRun + 0x1000;
    return WriteFile(path, OneSection(size, 0, size, [&](std::vector<uint8_t>& s) {
             IMAGE_EXPORT_DIRECTORY ed{};
             ed.Base = 1;
             ed.NumberOfFunctions = kNames;
             ed.NumberOfNames = kNames;
             ed.AddressOfNames = 0x1000 + names;
             ed.AddressOfNameOrdinals = 0x1000 + ordinals;
             PutBytes(s, 0, &ed, sizeof ed);
             for (uint32_t i = 0; i < kNames; ++i) {
               Put32(s, names + 4 * i, 0x1000 + run);
               Put16(s, ordinals + 2 * i, static_cast<uint16_t>(i));
             }
             std::fill(s.begin() + run, s.begin() + run + kRun, 'B');
           })) ? 0 : 1;
  }
  if (name == "thunk-arrays") {
    constexpr uint32_t kEntries = 30000;
    const uint32_t array = kDescriptors * 20 + 20, dll = array + 4 * (kEntries + 1), size = dll + 0x1000;
    return WriteFile(path, OneSection(size, 1, kDescriptors * 20, [&](std::vector<uint8_t>& s) {
             for (uint32_t d = 0; d < kDescriptors; ++d) {
               const IMAGE_IMPORT_DESCRIPTOR desc{0x1000 + array + 4 * d, 0, 0, 0x1000 + dll, 0x1000 + array};
               PutBytes(s, d * sizeof desc, &desc, sizeof desc);
             }
             for (uint32_t k = 0; k < kEntries; ++k) Put32(s, array + 4 * k, 0x80000000u | (k & 0xFFFF));
             PutString(s, dll, "KERNEL32.dll");
           })) ? 0 : 1;
  }
  if (name == "import-dlls") {
    PeSpec spec = ThreeSectionSpec(PE_64);
    constexpr uint32_t kSize = 0x80000;
    spec.sections[2].virtualSize = kSize;
    spec.sections[2].sizeOfRawData = kSize;
    spec.sizeOfImage = 0x3000 + kSize;
    for (int d = 0; d < 50; ++d) {
      ImportSpec imp;
      imp.dll = "library" + std::to_string(d) + ".dll";
      for (int k = 0; k < 100; ++k)
        imp.entries.push_back({"ImportedFunction_" + std::to_string(d) + "_" + std::to_string(k), static_cast<uint16_t>(k), 0});
      spec.imports.push_back(std::move(imp));
    }
    spec.importSection = 2;
    return WriteFile(path, BuildPe(spec)) ? 0 : 1;
  }
  if (name == "relocations") return WriteFile(path, BuildPe(ManyRelocationsSpec(1000000))) ? 0 : 1;
  if (name == "version-leaves") {
    constexpr uint32_t kLeaves = 65535, kStrings = 800;
    VersionSpec v;
    v.tables = {{u"040904B0", {}}};
    for (uint32_t i = 0; i < kStrings; ++i) {
      std::u16string key = u"Key", value = u"value of the key ";
      for (const char c : std::to_string(i)) key.push_back(char16_t(c));
      v.tables[0].strings.emplace_back(key, value + key);
    }
    const std::vector<uint8_t> record = BuildVersionInfo(v);
    // Root (one type) -> VERSION (kLeaves ids) -> one data entry for all.
    const uint32_t type = 0x18, entry = type + 16 + kLeaves * 8, data = entry + 16;
    const uint32_t size = data + static_cast<uint32_t>(record.size()) + 0x100;
    return WriteFile(path, OneSection(size, 2, size, [&](std::vector<uint8_t>& s) {
             Put16(s, 14, 1);
             Put32(s, 16, 16);
             Put32(s, 20, 0x80000000u | type);
             Put16(s, type + 14, static_cast<uint16_t>(kLeaves));
             for (uint32_t k = 0; k < kLeaves; ++k) {
               Put32(s, type + 16 + 8 * k, k + 1);
               Put32(s, type + 20 + 8 * k, entry);
             }
             Put32(s, entry, 0x1000 + data);
             Put32(s, entry + 4, static_cast<uint32_t>(record.size()));
             PutBytes(s, data, record.data(), record.size());
           })) ? 0 : 1;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "--hostile") return WriteHostile(argv[1], argv[3]);
  if (argc == 5 && std::string(argv[2]) == "--big")
    return WriteBig(argv[1], std::string(argv[3]) == "64" ? PE_64 : PE_32, std::strtoull(argv[4], nullptr, 0));
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_pe OUTPUT [--big 32|64 SIZE | --hostile NAME]\n");
    return 2;
  }
  PeSpec spec;
  spec.kind = PE_32;
  spec.timeDateStamp = 0x676A3C00;
  spec.entryPoint = 0x1010;
  std::vector<uint8_t> code = {0x55, 0x8B, 0xEC, 0x6A, 0x00, 0xFF, 0x15, 0x00, 0x20, 0x40, 0x00, 0x5D, 0xC3};
  code.resize(0x200, 0xCC);
  spec.sections = {
      {".text", 0x1000, 0x0D, 0x400, 0x200, 0x60000020, code},
      {".rdata", 0x2000, 0x180, 0x600, 0x200, 0x40000040, {}},
      {".edata", 0x3000, 0x90, 0x800, 0x200, 0x40000040, {}},
      {".data", 0x4000, 0x40, 0xA00, 0x200, 0xC0000040, {'Q', 'u', 'i', 'l', 'l', 'e', 't'}},
  };
  spec.imports = {
      {"KERNEL32.dll", {{"GetModuleHandleA", 0x0177, 0}, {"ExitProcess", 0x0126, 0}, {"", 0, 16}}, false},
      {"USER32.dll", {{"MessageBoxA", 0x01F0, 0}}, false},
  };
  spec.importSection = 1;
  spec.exports = ExportSpec{"sample.exe", 1, 0, {{"SampleEntry", 2}, {"SampleData", 0}, {"SampleInit", 1}}, {}, {}};
  spec.exportSection = 2;

  const std::vector<uint8_t> bytes = BuildPe(spec);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
