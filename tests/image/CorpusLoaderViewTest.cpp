// Odd files of the corpus (QUILLET_CORPUS_DIR) that the system loader runs:
// their directories and tables as the loader reads them, checked against what
// an independent parser (python3-pefile) finds in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/ImportWalk.h"

namespace {

std::string CorpusFile(const char* name) {
  const char* dir = std::getenv("QUILLET_CORPUS_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  const std::string path = std::string(dir) + "/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

#define CORPUS_OR_SKIP(var, name)                                                   \
  const std::string var = CorpusFile(name);                                         \
  if (var.empty()) {                                                                \
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set or lacks " << name << "\n"; \
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set or lacks " << name;               \
  }

struct Loaded {
  explicit Loaded(const std::string& path) {
    file.Load(path);
    parser.Attach(file.Kind(), file.Base(), file.FileSize());
  }
  CPeFile file;
  CPeParser parser;
};

}  // namespace

// Tiny files whose SizeOfOptionalHeader leaves no room for the directory: the
// loader reads the entries at their fixed place all the same.
TEST(CorpusLoaderView, DirectoriesAtTheirFixedPlace) {
  const struct {
    const char* file;
    int count;
    int index;
    uint32_t rva, size;
  } cases[] = {
      {"tinyW7.exe", 2, 1, 0xBB, 0x40009768},    {"tinyW7x64.exe", 2, 1, 0xDA, 0},
      {"tinygui.exe", 13, 12, 0xF8, 0x14},       {"pdf.exe", 16, 1, 0x170, 0},
      {"ibrelocW7.exe", 16, 5, 0x910, 0x18},     {"lfanew_relocW7.exe", 16, 5, 0x970, 0x18},
  };
  for (const auto& c : cases) {
    CORPUS_OR_SKIP(path, c.file);
    SCOPED_TRACE(c.file);
    Loaded img(path);
    ASSERT_TRUE(img.parser.HoldsPeImage());
    EXPECT_EQ(img.parser.DataDirectoryCount(), c.count);
    const auto entry = img.parser.DirectoryEntry(c.index);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->VirtualAddress, c.rva);
    EXPECT_EQ(entry->Size, c.size);
  }
}

// Files whose tables lie in the headers (or, aligned below a page, anywhere
// below the first section): the loader resolves their imports there.
TEST(CorpusLoaderView, ImportsInTheHeaders) {
  const struct {
    const char* file;
    std::vector<std::pair<std::string, std::string>> imports;  // DLL, first name
  } cases[] = {
      {"tinyW7.exe", {{"msvcrt", "printf"}}},
      {"tinyW7x64.exe", {{"msvcrt.dll", "printf"}}},
      {"tinygui.exe", {{"user32.dll", "MessageBoxA"}}},
      {"pdf.exe", {{"shell32.dll", "ShellExecuteA"}, {"kernel32.dll", "CopyFileA"}}},
      {"ibrelocW7.exe", {{"kernel32.dll", "ExitProcess"}, {"msvcrt.dll", "printf"}}},
      // lfanew_relocW7.exe is left out: the loader relocates its e_lfanew
      // before it resolves imports, and reads them through the moved headers.
      {"nosectionXP.exe", {{"kernel32.dll", "ExitProcess"}, {"msvcrt.dll", "printf"}}},
      {"nosectionW7.exe", {{"kernel32.dll", "ExitProcess"}, {"msvcrt.dll", "printf"}}},
      {"maxsecXP.exe", {{"kernel32.dll", "ExitProcess"}, {"msvcrt.dll", "printf"}}},
      {"virtrelocXP.exe", {{"kernel32.dll", "ExitProcess"}, {"msvcrt.dll", "printf"}}},
  };
  for (const auto& c : cases) {
    CORPUS_OR_SKIP(path, c.file);
    SCOPED_TRACE(c.file);
    Loaded img(path);
    const std::vector<ImportDescriptor> descriptors = ImportDescriptors(img.parser);
    ASSERT_EQ(descriptors.size(), c.imports.size());
    for (size_t i = 0; i < descriptors.size(); ++i) {
      EXPECT_EQ(descriptors[i].dllName.value_or("?"), c.imports[i].first);
      ASSERT_FALSE(descriptors[i].thunks.empty());
      EXPECT_EQ(descriptors[i].thunks[0].name.value_or("?"), c.imports[i].second);
    }
  }
}
