// Writes the fixture builder's images into a folder, as seeds for the fuzz
// targets: with them the fuzzers reach the tables deep in an image (imports,
// exports, resources, version records, resource templates, relocations, the
// directories beyond the pages, a Rich header and a signature) even where no
// corpus folder is given.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CodeFixtures.h"
#include "DirectoryBuilders.h"
#include "PeBuilder.h"
#include "ResourceTemplates.h"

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
    specs.push_back({"code-" + k, CodeSpec(kind)});
    specs.push_back({"resources-relocations-" + k, ResourceRelocSpec(kind)});
  }
  specs.push_back({"many-relocations", ManyRelocationsSpec(200)});
  // String tables, menus, dialogs, accelerators and a message table.
  PeSpec forms = ResourceRelocSpec(PE_64);
  forms.resources = {{{4, {}}, {1, {}}, 1033, SampleMenu(), 0},        {{4, {}}, {2, {}}, 1033, SampleMenuEx(), 0},
                     {{5, {}}, {1, {}}, 1033, SampleDialog(), 0},      {{5, {}}, {2, {}}, 1033, SampleDialogEx(), 0},
                     {{6, {}}, {1, {}}, 1033, StringBlockBytes({u"a", u"b"}), 0},
                     {{9, {}}, {1, {}}, 1033, SampleAccelerators(), 0}, {{11, {}}, {1, {}}, 1033, SampleMessageTable(), 0}};
  specs.push_back({"resource-templates", forms});
  // The directories beyond the pages, each in the shape its walk reads.
  for (int kind : {PE_32, PE_64}) {
    const std::string k = kind == PE_32 ? "32" : "64";
    const uint64_t base = DefaultImageBase(kind);
    specs.push_back({"tls-" + k, TlsSpec(kind, {base + 0x1010, base + 0x3004})});
    specs.push_back({"debug-" + k, DebugSpec(kind, {{2, CodeViewRsds({1, 2, 3}, 1, "app.pdb")}, {16, ReproData({9, 9})},
                                                    {2, CodeViewNb10(7, 1, "old.pdb")}})});
    LoadConfigSpec lc;
    lc.guardFlags = 0x10000500;
    lc.seHandlers = {0x1010};
    lc.guardFunctions = {0x1000, 0x1100};
    specs.push_back({"load-config-" + k, LoadConfigImage(kind, lc)});
    specs.push_back({"delay-imports-" + k, DelayImportImage(kind, {{"USER32.dll", {{"MessageBoxW", 1, 0}, {"", 0, 17}}, false}})});
    specs.push_back({"bound-imports-" + k, BoundImportImage(kind, {{"KERNEL32.dll", 1, {{"NTDLL.DLL", 2}}}})});
  }
  specs.push_back({"delay-imports-va", DelayImportImage(PE_32, {{"a.dll", {{"f", 1, 0}}, false}}, false)});
  specs.push_back({"exceptions-x64", ExceptionSpec(0x8664, 40)});
  specs.push_back({"exceptions-arm64", ExceptionSpec(0xAA64, 40)});
  specs.push_back({"clr", ClrImage({})});
  specs.push_back({"coff-symbols", CoffSymbolImage({{".file", 0, -2, 0, 103, 1}, {"a_rather_long_symbol_name", 0x40, 1, 0x20, 2, 0}},
                                                   {".debug_info"})});
  PeSpec rich = ThreeSectionSpec();
  rich.e_lfanew = 0x100;
  rich.patch = [](std::vector<uint8_t>& b) { PutRichHeader(b, 0x80, {{0x0105, 30795, 27}, {0x0102, 33135, 1}}); };
  specs.push_back({"rich-header", rich});
  int written = 0;
  for (const auto& [name, spec] : specs) {
    std::vector<uint8_t> bytes = BuildPe(spec);
    if (name == "rich-header") SignPe(bytes, {.nested = true});  // and a certificate table with a nested signature
    std::ofstream out(dir + "/" + name + ".exe", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
    ++written;
  }
  std::printf("%d seeds\n", written);
  return 0;
}
