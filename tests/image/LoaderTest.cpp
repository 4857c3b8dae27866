#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "PeBuilder.h"
#include "format/PeFile.h"
#include "format/PeParser.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// A minimal image whose classification depends on e_lfanew, the signature and
// the optional header magic.
std::vector<uint8_t> SignatureImage(uint32_t lfanew, uint16_t magic, size_t size) {
  std::vector<uint8_t> b(size, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, lfanew);
  Put32(b, lfanew, IMAGE_NT_SIGNATURE);
  Put16(b, lfanew + 24, magic);
  b.resize(size);
  return b;
}

struct Loaded {
  int kind;
  std::string summary;
};

Loaded LoadBytes(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  CPeFile f;
  f.Load(dir.Write(name, bytes));
  return {f.Kind(), f.LoadSummary()};
}

}  // namespace

TEST(Loader, ClassifiesByMagicSignatureAndOptionalMagic) {
  TempDir dir;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int kind;
  } cases[] = {
      {"MZ alone", Bytes({'M', 'Z'}), PE_DOS},
      {"ZM", Bytes({'Z', 'M'}), PE_NOT_EXECUTABLE},
      {"one byte", Bytes({'M'}), PE_NOT_EXECUTABLE},
      {"63 bytes of MZ", [] { std::vector<uint8_t> b(63, 0); b[0] = 'M'; b[1] = 'Z'; return b; }(), PE_DOS},
      {"magic 0x010B", SignatureImage(0x40, 0x010B, 0x200), PE_32},
      {"magic 0x0107", SignatureImage(0x40, 0x0107, 0x200), PE_32},
      {"magic 0x020B", SignatureImage(0x40, 0x020B, 0x200), PE_64},
      {"magic 0", SignatureImage(0x40, 0, 0x200), PE_32},
      {"e_lfanew past the end", [] {
         auto b = SignatureImage(0x40, 0x020B, 0x200);
         Put32(b, 0x3C, 0x7FFFFFF0);
         return b;
       }(), PE_DOS},
      {"e_lfanew negative", [] {
         auto b = SignatureImage(0x40, 0x020B, 0x200);
         Put32(b, 0x3C, 0xFFFFFFFC);
         return b;
       }(), PE_DOS},
      // Past the end of the file its last page reads as zeros: "PE" at the
      // very end is a whole signature, "P" alone is none.
      {"signature ends the file", SignatureImage(0x40, 0x010B, 0x42), PE_32},
      {"signature cut by the end", SignatureImage(0x40, 0x010B, 0x41), PE_DOS},
      {"magic past the end", SignatureImage(0x40, 0x020B, 0x50), PE_32},
      {"built PE32", BuildPe(ThreeSectionSpec(PE_32)), PE_32},
      {"built PE64", BuildPe(ThreeSectionSpec(PE_64)), PE_64},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(LoadBytes(dir, "f" + std::to_string(i++), c.bytes).kind, c.kind) << c.what;
}

TEST(Loader, SummaryOfEachOutcome) {
  TempDir dir;
  std::vector<uint8_t> app = BuildPe(ThreeSectionSpec());
  app.resize(24576);
  EXPECT_EQ(LoadBytes(dir, "app.exe", app).summary, "PE 32 文件，exe 格式。文件大小：24576 字节。");
  EXPECT_EQ(LoadBytes(dir, "x.dll", BuildPe(ThreeSectionSpec(PE_64))).summary,
            "PE 64 文件，dll 格式。文件大小：2560 字节。");
  EXPECT_EQ(LoadBytes(dir, "stub.com", Bytes({'M', 'Z', 0})).summary, "Dos 可执行文件，com 格式。文件大小：3 字节。");
  EXPECT_EQ(LoadBytes(dir, "notes.txt", Bytes({'h', 'i'})).summary, "不是可执行文件，txt 格式。文件大小：2 字节。");
  EXPECT_EQ(LoadBytes(dir, "empty.bin", {}).summary, "读取文件失败，bin 格式。文件大小：0 字节。");

  CPeFile f;
  f.Load(dir.File("missing.exe"));
  EXPECT_EQ(f.Kind(), PE_NO_SUCH_PATH);
  EXPECT_EQ(f.Base(), nullptr);
  EXPECT_EQ(f.LoadSummary().rfind("要打开的文件不存在，", 0), 0u) << f.LoadSummary();

  f.Load(dir.path());
  EXPECT_EQ(f.Kind(), PE_LOAD_FAILED);
  EXPECT_EQ(f.Base(), nullptr);
}

TEST(Loader, FailedLoadDoesNotShowThePreviousFile) {
  TempDir dir;
  CPeFile f;
  f.Load(dir.Write("app.exe", BuildPe(ThreeSectionSpec())));
  ASSERT_EQ(f.Kind(), PE_32);
  f.Close();
  f.Load(dir.File("gone.dll"));
  EXPECT_EQ(f.LoadSummary(), "要打开的文件不存在，dll 格式。文件大小：0 字节。");
}

TEST(Loader, ExtensionIsTheTextAfterTheLastDot) {
  CPeFile f;
  f.Load("/no/such/dir.d/tool");
  EXPECT_EQ(f.Ext(), "d/tool");
  f.Load("noext");
  EXPECT_EQ(f.Ext(), "noext");
  f.Load("a.b.exe");
  EXPECT_EQ(f.Ext(), "exe");
}

TEST(Loader, ReadOnlyFileIsShownAndLeftAlone) {
  TempDir dir;
  const auto bytes = BuildPe(ThreeSectionSpec());
  const std::string path = dir.Write("ro.exe", bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  {
    CPeFile f;
    f.Load(path);
    EXPECT_EQ(f.Kind(), PE_32);
    EXPECT_EQ(f.FileSize(), bytes.size());
    f.Close();
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

// Viewing never opens the file for writing: a program that is shown can be
// run, and file watchers see no write when it is closed.
TEST(Loader, OpensForReadingOnly) {
  TempDir dir;
  CPeFile f;
  f.Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec())));
  ASSERT_GE(f.Descriptor(), 0);
  EXPECT_EQ(::fcntl(f.Descriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

// A failed load says which step failed and why, as the system gave it.
TEST(Loader, FailureSaysWhy) {
  TempDir dir;
  const std::string unreadable = dir.Write("secret.exe", BuildPe(ThreeSectionSpec()));
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe.exe").c_str(), 0600), 0);
  const struct {
    std::string path;
    int kind;
    LoadStep step;
    std::string text;
  } cases[] = {
      {dir.path() + "/missing.exe", PE_NO_SUCH_PATH, LoadStep::kStat, "No such file or directory"},
      {dir.path(), PE_LOAD_FAILED, LoadStep::kNotRegular, "is a directory"},
      {dir.path() + "/pipe.exe", PE_LOAD_FAILED, LoadStep::kNotRegular, "not a regular file"},
      {dir.Write("empty.exe", {}), PE_LOAD_FAILED, LoadStep::kEmpty, "an empty file"},
      {dir.Write("ok.exe", BuildPe(ThreeSectionSpec())), PE_32, LoadStep::kNone, ""},
  };
  CPeFile f;
  for (const auto& c : cases) {
    f.Load(c.path);
    EXPECT_EQ(f.Kind(), c.kind) << c.path;
    EXPECT_EQ(f.FailedStep(), c.step) << c.path;
    EXPECT_EQ(f.FailureText(), c.text) << c.path;
  }
  if (::geteuid() != 0) {
    f.Load(unreadable);
    EXPECT_EQ(f.Kind(), PE_LOAD_FAILED);
    EXPECT_EQ(f.FailedStep(), LoadStep::kOpen);
    EXPECT_EQ(f.FailedErrno(), EACCES);
    EXPECT_EQ(f.FailureText(), "Permission denied");
    EXPECT_NE(f.FileSize(), 0u) << "the size of a file that cannot be opened is still shown";
    EXPECT_TRUE(f.LoadStatus().ends_with("（Permission denied）")) << f.LoadStatus();
  } else {
    // Root reads any file: an ordinary user (nobody) meets the refusal, in a
    // child process that says by its exit code what it found.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
          CPeFile g;
          g.Load(unreadable);
          const bool refused = g.Kind() == PE_LOAD_FAILED && g.FailedStep() == LoadStep::kOpen &&
                               g.FailedErrno() == EACCES && g.FileSize() != 0 &&
                               g.LoadStatus().ends_with("（Permission denied）");
          std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(Loader, ViewIsReadOnly) {
  TempDir dir;
  const std::string path = dir.Write("a.exe", BuildPe(ThreeSectionSpec()));
  CPeFile f;
  f.Load(path);
  ASSERT_NE(f.Base(), nullptr);
  EXPECT_DEATH(f.Base()[0] = 'X', "");
}

// After Close nothing points at the released view: the base and the size are
// one record, emptied together.
TEST(Loader, CloseLeavesNothingBehind) {
  TempDir dir;
  CPeFile f;
  f.Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec())));
  ASSERT_NE(f.Base(), nullptr);
  f.Close();
  EXPECT_EQ(f.Base(), nullptr);
  EXPECT_EQ(f.FileSize(), 0u);
  EXPECT_EQ(f.MappedSize(), 0u);
  EXPECT_EQ(f.Descriptor(), -1);
}

TEST(Loader, HolesOfASparseFileAreListedAsZeros) {
  TempDir dir;
  const std::string path = dir.Write("sparse.exe", BuildPe(ThreeSectionSpec()));
  // Data at the start, a hole of 64 MiB, 4 KiB of data, a hole to the end.
  const off_t hole = 64 << 20, tail = 64 << 20;
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> data(4096, 0x41);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), hole), 4096);
    ASSERT_EQ(::ftruncate(fd, hole + 4096 + tail), 0);
    ::close(fd);
  }
  // Read into memory and mapped, the holes are listed alike.
  for (const uint64_t readLimit : {UINT64_MAX, uint64_t{0}}) {
    SCOPED_TRACE(readLimit == 0 ? "mapped" : "read");
    CPeFile f;
    f.SetReadLimit(readLimit);
    f.Load(path);
    ASSERT_NE(f.Base(), nullptr);
    EXPECT_EQ(f.IsMappedFromFile(), readLimit == 0);
    const auto& holes = f.Holes();
    if (holes.empty()) GTEST_SKIP() << "this file system does not report holes";
    // What the list calls zeros is zeros, and the data lies outside it.
    for (const auto& [begin, end] : holes) {
      ASSERT_LT(begin, end);
      ASSERT_LE(end, f.FileSize());
      EXPECT_TRUE(begin >= uint64_t(hole) + 4096 || end <= uint64_t(hole)) << begin << "-" << end;
      for (uint64_t at = begin; at < end; at += 4093) ASSERT_EQ(f.Base()[at], 0) << at;
    }
    EXPECT_EQ(holes.back().second, f.FileSize());
    EXPECT_EQ(f.Base()[hole], 0x41);
    f.Close();
    EXPECT_TRUE(f.Holes().empty());
  }
}

TEST(Loader, HeadersRunningPastTheEndReadTheZerosOfTheLastPage) {
  // A tiny image: NT headers at 4, the optional header cut after 60 bytes.
  std::vector<uint8_t> b(0x60, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 4, IMAGE_NT_SIGNATURE);
  Put16(b, 4 + 24, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  Put32(b, 4 + 24 + 28, 0x400000);  // ImageBase
  Put32(b, 0x3C, 4);
  TempDir dir;
  CPeFile f;
  f.Load(dir.Write("tiny.dll", b));
  ASSERT_EQ(f.Kind(), PE_32);
  EXPECT_EQ(f.FileSize(), 0x60u);
  EXPECT_GE(f.MappedSize(), sizeof(IMAGE_NT_HEADERS32) + 4);
  EXPECT_EQ(f.MappedSize() % 4096, 0u);
  // Classified with the zero tail; shown only as far as the file goes.
  CPeParser p;
  p.Attach(f.Kind(), f.Base(), f.FileSize());
  EXPECT_EQ(p.GetOptionalHeader(), nullptr);
  EXPECT_EQ(p.GetImageBase(), 0x400000u);
  EXPECT_EQ(p.GetSectionCount(), 0);
}

TEST(Loader, LoadingTwiceGivesTheSameResult) {
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ThreeSectionSpec()));
  CPeFile f;
  f.Load(path);
  const std::string first = f.LoadSummary();
  const int kind = f.Kind();
  f.Close();
  f.Load(path);
  EXPECT_EQ(f.Kind(), kind);
  EXPECT_EQ(f.LoadSummary(), first);
}

TEST(Loader, BackupNameComesFromTheFileName) {
  const struct {
    const char* path;
    const char* backup;
  } cases[] = {
      {"/tools/app.exe", "/tools/app.bak"},
      {"app.exe", "app.bak"},
      {"/old.dir/tool", "/old.dir/tool.bak"},
      {"tool", "tool.bak"},
      {"/x/archive.tar.gz", "/x/archive.tar.bak"},
      {"/x/.hidden", "/x/.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(CPeFile::BackupName(c.path), c.backup) << c.path;
}

// A backup holds the file as loaded and never replaces a file: a taken name
// (another file's backup, an older backup, the file itself) moves the backup
// to the first free "stem.N.bak".
TEST(Loader, BackupHoldsTheFileAndTakesAFreeName) {
  TempDir dir;
  const auto bytes = BuildPe(ThreeSectionSpec());
  const std::string path = dir.Write("app.exe", bytes);
  dir.Write("app.bak", {1, 2, 3});  // app.dll's backup, say
  CPeFile f;
  f.Load(path);
  EXPECT_EQ(f.Backup(path, f.FileSize()), dir.File("app.1.bak"));
  EXPECT_EQ(f.Backup(path, f.FileSize()), dir.File("app.2.bak"));
  EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadFileBytes(dir.File("app.1.bak")), bytes);
  EXPECT_EQ(ReadFileBytes(dir.File("app.2.bak")), bytes);

  const std::string self = dir.Write("prog.bak", bytes);  // its own backup name
  CPeFile g;
  g.Load(self);
  EXPECT_EQ(g.Backup(self, g.FileSize()), dir.File("prog.1.bak"));
  EXPECT_EQ(ReadFileBytes(self), bytes);
}

TEST(Loader, BackupIntoAnUnwritableDirectoryFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  TempDir dir;
  const std::string path = dir.Write("app.exe", BuildPe(ThreeSectionSpec()));
  CPeFile f;
  f.Load(path);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  EXPECT_EQ(f.Backup(path, f.FileSize()), "");
  ::chmod(dir.path().c_str(), 0700);
}
