// Writes the sample PE32 file that the viewer opens when no file is named: a
// small program with code, imports from two DLLs, a few named exports and data.
#include <cstdio>
#include <fstream>

#include "PeBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_pe OUTPUT\n");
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
  spec.exports = ExportSpec{"sample.exe", 1, 0, {{"SampleEntry", 2}, {"SampleData", 0}, {"SampleInit", 1}}};
  spec.exportSection = 2;

  const std::vector<uint8_t> bytes = BuildPe(spec);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
