// quillet-addsection: what it prints, its exit status, and the file it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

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

// Two insertions into one file at once: never a lost update. Each run that
// says it added its section did (the file ends with as many new sections as
// runs succeeded), and a run that overlapped another is refused because the
// other holds the file or has replaced it meanwhile.
TEST(AddSectionTool, TwoAtOnceNeverLoseAnUpdate) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  constexpr uint32_t kData = 24u << 20;  // so that both runs are under way together
  spec.sections[2].sizeOfRawData = kData;
  spec.sections[2].virtualSize = kData;
  spec.sections[2].data.assign(kData, 0x5A);
  const std::vector<uint8_t> original = BuildPe(spec);
  int overlapped = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string path = dir.Write("app.exe", original);
    ProgramRun runs[2];
    std::thread first([&] { runs[0] = AddSection({path, "one", "10", "--no-backup"}); });
    std::thread second([&] { runs[1] = AddSection({path, "two", "10", "--no-backup"}); });
    first.join();
    second.join();
    int added = 0;
    for (const ProgramRun& r : runs) {
      if (r.status == 0) {
        ++added;
        EXPECT_NE(r.out.find("已增加区段"), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.find("另一个程序正在修改这个文件") != std::string::npos ||
                    r.out.find("文件在载入后已被改动或替换") != std::string::npos)
            << r.out;
      }
    }
    EXPECT_GE(added, 1);
    const std::vector<uint8_t> now = ReadFileBytes(path);
    uint16_t sections;
    std::memcpy(&sections, now.data() + 0x80 + 6, 2);
    EXPECT_EQ(sections, 3 + added) << "every run that said it added a section did";
    overlapped += added == 1;
  }
  std::printf("two insertions at once, 3 rounds: %d overlapped (one refused)\n", overlapped);
}
