// quillet-dump on tables built to outrun the file (many entries sharing one
// long name, or far more entries than a real file holds): each mode stops at
// the output bound, says which table it cut and why, and stays valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "HostileImages.h"
#include "PeBuilder.h"
#include "RunProgram.h"
#include "SchemaCheck.h"
#include "walk/OutputBound.h"

namespace {

ProgramRun Dump(const std::vector<std::string>& args) { return RunProgram(QUILLET_DUMP, args); }

// What a mode may write past the bound: the row that reached it, the lines
// that say where tables were cut and the fields after the last table.
constexpr uint64_t kSlack = 64 << 10;

struct Case {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  bool textCut;           // the text dump reaches the bound
  const char* jsonCut;    // the member that says --json was cut there, or null
  const char* pagesCut;   // the same for --json-pages
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"import-thunks", [] { return ImportThunksImage(20000); }, true, "\"thunksCut\":\"outputBound\"",
       "\"thunksCut\":\"outputBound\""},
      {"resource-names", [] { return ResourceNamesImage(6000); }, true, "\"namesCut\":\"outputBound\"",
       "\"resourcesCut\":\"outputBound\""},
      {"delay-imports", [] { return DelayImportsImage(20000); }, true, "\"functionsCut\":\"outputBound\"", nullptr},
      // Rows whose names the name budget cuts short grow with the file, below
      // the bound: bounded, not cut.
      {"tls-callbacks", [] { return TlsCallbacksImage(50000); }, false, nullptr, nullptr},
      {"coff-symbols", [] { return CoffSymbolsImage(20000); }, false, nullptr, nullptr},
  };
  return cases;
}

}  // namespace

TEST(OutputBound, HostileTablesAreCutAtTheBoundAndSaySo) {
  const std::string textCut = std::string(kRowsNotWrittenText) + '\t' + kOutputBoundText;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<uint8_t> bytes = c.build();
    const std::string path = dir.Write("hostile.exe", bytes);
    const uint64_t bound = OutputBound(bytes.size());

    const ProgramRun text = Dump({path});
    EXPECT_EQ(text.status, 0);
    EXPECT_LE(text.out.size(), bound + kSlack);
    const std::vector<std::string> lines = Lines(text.out);
    const bool cut = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                       return line.find(textCut) != std::string::npos;
                     }) != lines.end();
    EXPECT_EQ(cut, c.textCut);

    const ProgramRun json = Dump({"--json", "--hash", "md5,imphash", path});
    EXPECT_EQ(json.status, 0);
    EXPECT_LE(json.out.size(), bound + kSlack);
    EXPECT_EQ(json.out.find("Cut\":\"outputBound\"") != std::string::npos, c.jsonCut != nullptr);
    if (c.jsonCut) {
      EXPECT_NE(json.out.find(c.jsonCut), std::string::npos);
    }
    ExpectValidJson(json.out);

    const ProgramRun pages = Dump({"--json-pages", path});
    EXPECT_EQ(pages.status, 0);
    EXPECT_LE(pages.out.size(), bound + kSlack);
    EXPECT_EQ(pages.out.find("Cut\":\"outputBound\"") != std::string::npos, c.pagesCut != nullptr);
    if (c.pagesCut) {
      EXPECT_NE(pages.out.find(c.pagesCut), std::string::npos);
    }
  }
}

TEST(OutputBound, TheCutLineStandsWhereTheTableWasCut) {
  // The thunks of the one descriptor stop at the bound; the cut line is
  // indented as they are and the export page follows it.
  TempDir dir;
  const std::string path = dir.Write("hostile.exe", ImportThunksImage(20000));
  const std::vector<std::string> lines = Lines(Dump({path}).out);
  const auto imports = std::find(lines.begin(), lines.end(), "[Import]");
  const auto exports = std::find(lines.begin(), lines.end(), "[Export]");
  ASSERT_NE(imports, lines.end());
  ASSERT_NE(exports, lines.end());
  ASSERT_GT(exports - imports, 3);
  EXPECT_EQ(*(exports - 1), std::string("\t") + kRowsNotWrittenText + '\t' + kOutputBoundText);
  EXPECT_EQ((exports - 2)->rfind("\t000", 0), 0u);  // the last thunk written
  EXPECT_LT(exports - imports, 20000);
}

TEST(OutputBound, LargeOrdinaryTablesStayWhole) {
  // 5,000 imports by name and a million relocations write far less than the
  // bound of their files: nothing is cut.
  TempDir dir;
  for (const char* name : {"import-dlls", "relocations"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.Write(std::string(name) + ".exe", *HostileImage(name));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, {"--json", path}, {"--json-pages", path}}) {
      const ProgramRun r = Dump(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out.find(kRowsNotWrittenText), std::string::npos);
      EXPECT_EQ(r.out.find("outputBound"), std::string::npos);
    }
  }
}
