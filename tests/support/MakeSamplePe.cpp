// Writes the sample PE32 file that the viewer opens when no file is named: a
// small program with code, imports from two DLLs, a few named exports and data.
// With --big 32|64 SIZE it writes instead a sparse PE32 or PE64 file of SIZE
// bytes whose one section's raw data runs to the end; with --hostile NAME one
// of the tables built to blow a dump's text or memory up (HostileImages.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "HostileImages.h"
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

int WriteHostile(const char* path, const std::string& name) {
  const std::optional<std::vector<uint8_t>> bytes = HostileImage(name);
  if (!bytes) return 2;
  return WriteFile(path, *bytes) ? 0 : 1;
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
