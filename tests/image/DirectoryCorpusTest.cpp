// Walks every directory of every file of the hostile corpus named by
// QUILLET_CORPUS_DIR, decoding every exception entry and symbol: nothing may
// crash or read outside the file (the sanitizer build proves the latter), and
// every table stays within what the file can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "format/PeFile.h"
#include "format/PeParser.h"
#include "walk/BoundImportWalk.h"
#include "walk/ClrWalk.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/DebugWalk.h"
#include "walk/DelayImportWalk.h"
#include "walk/ExceptionWalk.h"
#include "walk/HeaderFlags.h"
#include "walk/LoadConfigWalk.h"
#include "walk/TlsWalk.h"

namespace fs = std::filesystem;

TEST(DirectoryCorpus, EveryDirectoryOfEveryFileStaysInsideIt) {
  const char* dir = std::getenv("QUILLET_CORPUS_DIR");
  // Unlike the other corpus tests this prints nothing when it skips.
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  // A set but empty directory fails rather than skips.
  ASSERT_FALSE(files.empty()) << dir;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    CPeFile file;
    file.Load(path.string());
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    const uint64_t size = file.FileSize();

    // Each bound divides the file size by the smallest size an element can take in the file:
    // 4-byte RVAs and callbacks, 28-byte debug entries, 8-byte bound descriptors, 12-byte stream
    // headers; a walk that loops or repeats past that fails.
    EXPECT_LE(WalkTls(p).callbacks.size(), size / 4);
    EXPECT_LE(WalkDebugDirectory(p).entries.size(), size / 28);
    const LoadConfig lc = WalkLoadConfig(p);
    EXPECT_LE(lc.seHandlers.rvas.size() + lc.guardCFFunctions.rvas.size() + lc.guardEHContinuations.rvas.size(),
              size / 4);
    uint64_t functions = 0;
    for (const auto& d : WalkDelayImports(p).descriptors) functions += d.functions.size();
    EXPECT_LE(functions, size / 4);
    EXPECT_LE(WalkBoundImports(p).descriptors.size(), size / 8);
    const ExceptionTable t = WalkExceptions(p);
    // Every counted entry must decode, including those of tables cut by the file.
    for (uint64_t i = 0; i < t.count; ++i) {
      const auto e = ExceptionEntryAt(p, t, i);
      ASSERT_TRUE(e);
      // Unwind information is decoded only for the x64 form.
      if (t.form == ExceptionTable::kX64) (void)DecodeUnwindInfo(p, e->unwindInfoAddress);
    }
    EXPECT_LE(WalkClr(p).metadata.streams.size(), size / 12);
    uint64_t nameBytes = 0;
    ForEachCoffSymbol(p, WalkCoffSymbols(p), [&](const CoffSymbol& s) { nameBytes += s.name.size(); });
    // Long names can share string-table bytes, so the limit grows with the records the file could
    // hold (size / 18), each allowed 64 name bytes, on top of two file sizes.
    EXPECT_LE(nameBytes, 2 * size + 64 * (size / 18));
    // At most 4096 headers are visited, whatever NumberOfSections claims.
    for (int i = 0, n = p.GetSectionCount(); i < n && i < 4096; ++i) {
      (void)LongSectionName(p, *p.GetSectionHeader(i));
      (void)SectionCharacteristicsText(p.GetSectionHeader(i)->Characteristics);
    }
  }
}
