// quillet-addsection: what it prints, its exit status, and the file it leaves.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "RunProgram.h"

namespace {

ProgramRun AddSection(const std::vector<std::string>& args) { return RunProgram(QUILLET_ADDSECTION, args); }

}  // namespace

TEST(AddSectionTool, AddsTheExampleSectionWithABackup) {
  TempDir dir;
  const auto original = BuildPe(ThreeSectionSpec());
  const std::string path = dir.Write("app.exe", original);
  const ProgramRun r = AddSection({path, "mobu", "1000"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "PE 32 文件，exe 格式。文件大小：2560 字节。",
                              "已增加区段。",
                              "备份文件：" + dir.File("app.bak"),
                              "mobu  \t00004000  \t00001000  \t00000A00  \t00001000  \tC0000020",
                          }));
  EXPECT_EQ(ReadFileBytes(path).size(), 0x1A00u);
  EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), original);

  // Once more, without a backup: the second section follows the first.
  ::unlink(dir.File("app.bak").c_str());
  const ProgramRun again = AddSection({path, "two", "10", "--no-backup"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Lines(again.out).back(), "two  \t00005000  \t00001000  \t00001A00  \t00000200  \tC0000020");
  EXPECT_NE(::access(dir.File("app.bak").c_str(), F_OK), 0);
}

TEST(AddSectionTool, RefusalsLeaveTheFileAlone) {
  TempDir dir;
  PeSpec overlay = ThreeSectionSpec();
  overlay.fileSize = 0xC00;
  overlay.patch = [](std::vector<uint8_t>& b) { b[0xB00] = 1; };  // data after the sections, not a symbol table
  PeSpec dos = ThreeSectionSpec();
  dos.kind = PE_DOS;
  const struct {
    const char* what;
    PeSpec spec;
    std::vector<std::string> args;  // after the path
    const char* message;
  } cases[] = {
      {"overlay", overlay, {"mobu", "1000"}, "附加数据"},
      {"not a PE file", dos, {"mobu", "1000"}, "不是 PE 文件"},
      {"name of nine bytes", ThreeSectionSpec(), {"123456789", "1000"}, "8 个字节"},
      {"size of nine characters", ThreeSectionSpec(), {"mobu", "123456789"}, "十六进制"},
      {"size not hexadecimal", ThreeSectionSpec(), {"mobu", "12G"}, "十六进制"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto original = BuildPe(c.spec);
    const std::string path = dir.Write("x.exe", original);
    std::vector<std::string> args = {path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun r = AddSection(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_NE(::access(dir.File("x.bak").c_str(), F_OK), 0);
  }
}

TEST(AddSectionTool, Usage) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ThreeSectionSpec()));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {path}, {path, "mobu"}, {path, "mobu", "1000", "extra"}, {path, "mobu", "1000", "--backup"},
           {path, "mobu", "1000", "--no-backup", "--no-backup"}}) {
    const ProgramRun r = AddSection(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: quillet-addsection FILE NAME SIZEHEX [--no-backup]\n");
  }
  EXPECT_EQ(ReadFileBytes(path).size(), 0xA00u);
}
