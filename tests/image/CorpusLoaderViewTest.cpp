// Odd files of the corpus (QUILLET_CORPUS_DIR) that the system loader runs:
// their directories and tables as the loader reads them, checked against what
// an independent parser (python3-pefile) finds in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "format/PeFile.h"
#include "format/PeParser.h"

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
    parser.Attach(file.m_nKind, file.m_pBase, file.m_dwSize);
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
