// A file cut anywhere in its headers shows only its own bytes: no cell, row or
// dump byte comes from past its end, however the view around it is filled.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cctype>

#include "Md5.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "text/HeaderDumps.h"
#include "PeBuilder.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

// Every text the pages show for the image, one after another.
std::string AllText(CPeParser& p) {
  std::string text;
  for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kFile, HeaderArea::kOptional, HeaderArea::kNt,
                          HeaderArea::kSections, HeaderArea::kDirectories})
    text += HeaderDumpText(p, area);
  text += p.SectionTableText();
  text += p.DataDirectoryText();
  text += p.ImportDescriptorText();
  for (const std::string& t : p.ThunkTexts()) text += t;
  text += p.ExportText();
  return text;
}

}  // namespace

TEST(Truncation, NothingPastTheEndOfTheFileIsShown) {
  constexpr uint8_t kPast = 0xA5;  // what lies past the end; the image itself holds no such byte
  for (int kind : {PE_32, PE_64}) {
    PeSpec spec = ImportExportSpec(kind);
    spec.sizeOfHeaders = 0x200;
    const std::vector<uint8_t> whole = BuildPe(spec);
    ASSERT_EQ(std::count(whole.begin(), whole.end(), kPast), 0);
    for (size_t n = 1; n <= 1024; ++n) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", cut at " + std::to_string(n));
      std::vector<uint8_t> view(whole.begin(), whole.begin() + static_cast<long>(n));
      view.resize(4096, kPast);  // the rest of the page, filled with a mark
      CPeParser p;
      p.Attach(kind, view.data(), n);
      const std::string text = AllText(p);
      ASSERT_EQ(text.find("A5"), std::string::npos);
      // Dumps end at the file's last byte.
      for (HeaderArea area : {HeaderArea::kDos, HeaderArea::kOptional, HeaderArea::kNt, HeaderArea::kSections}) {
        const auto rows = ParseTable(HeaderDumpText(p, area));
        if (!rows.empty()) {
          ASSERT_LT(std::stoull(rows.back()[0], nullptr, 16), n);
        }
      }
    }
  }
}

// As a load gives it: the file's true size, not the page the view rounds to.
TEST(Truncation, ALoadedShortFileDumpsToItsLastByte) {
  TempDir dir;
  std::vector<uint8_t> bytes = {'M', 'Z'};
  bytes.resize(22, 'A');
  CPeFile file;
  file.Load(dir.Write("short.exe", bytes));
  ASSERT_EQ(file.Kind(), PE_DOS);
  CPeParser p;
  p.Attach(file.Kind(), file.Base(), file.FileSize());
  const auto rows = ParseTable(HeaderDumpText(p, HeaderArea::kDos));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "00000010");
  EXPECT_EQ(rows[1][2], "AAAAAA");
  EXPECT_EQ(p.GetDosHeader(), nullptr);
}

// A file that another program shortens (or empties) after the load: every
// page still renders from the bytes that were loaded, and nothing faults.
TEST(Truncation, AFileShortenedAfterTheLoadStillRenders) {
  TempDir dir;
  for (off_t cut : {off_t{8192}, off_t{100}, off_t{0}}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    PeSpec spec = ImportExportSpec(PE_32);
    const std::vector<uint8_t> whole = BuildPe(spec);
    const std::string path = dir.Write("app.exe", whole);
    CPeFile file;
    file.SetReadLimit(UINT64_MAX);  // read into memory, as the viewer reads files of ordinary size
    file.Load(path);
    ASSERT_EQ(file.Kind(), PE_32);
    ASSERT_FALSE(file.IsMappedFromFile());
    CPeParser before;
    before.Attach(file.Kind(), file.Base(), file.FileSize());
    const std::string expected = AllText(before);
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    CPeParser after;
    after.Attach(file.Kind(), file.Base(), file.FileSize());
    EXPECT_EQ(AllText(after), expected);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), file.Base()));
    // The digest is of the bytes that were loaded and are shown.
    std::string md5 = Md5Hex(Md5Of(whole));
    for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(file.GetMd5(), md5 + "\n");
  }
}

// A sparse file costs only its data: its holes are not read, and read as zeros.
TEST(Truncation, SparseFileLoadsOnlyItsData) {
  TempDir dir;
  const std::vector<uint8_t> whole = BuildPe(ImportExportSpec(PE_32));
  const std::string path = dir.Write("sparse.exe", whole);
  // 1 GiB of hole after the image: loaded at once, the hole reads as zeros.
  ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
  CPeFile file;
  file.Load(path);
  ASSERT_EQ(file.Kind(), PE_32);
  EXPECT_EQ(file.FileSize(), uint64_t{1} << 30);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), file.Base()));
  EXPECT_EQ(file.Base()[(size_t{1} << 30) - 1], 0);
}

// A file read on demand (every file larger than the read limit; 0 here):
// what was read stays as it was read, whatever happens to the file; what the
// file lost before it was read reads as zeros (never a fault), and the file
// says it changed. Written over in place, the same: the parser never sees a
// byte change under it.
TEST(Truncation, AFileReadOnDemandNeverChangesUnderTheParser) {
  TempDir dir;
  PeSpec spec = ImportExportSpec(PE_32);
  spec.fileSize = 1 << 20;  // chunks of 64 KiB: the tables lie in the first
  std::vector<uint8_t> whole = BuildPe(spec);
  std::fill(whole.begin() + 0x10000, whole.end(), uint8_t{0x5A});
  const std::string path = dir.Write("big.exe", whole);
  struct Change {
    const char* what;
    void (*apply)(const std::string& path);
    uint8_t unreadAfter;  // what a byte not yet read reads after the change
  };
  const Change changes[] = {
      {"cut", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0x2000), 0); }, 0},
      {"emptied", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, 0},
      {"written over",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY);
         const std::vector<uint8_t> other(1 << 20, 0x77);
         ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
         ::close(fd);
       },
       0x77},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    dir.Write("big.exe", whole);
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);  // any write moves the time
    CPeFile file;
    file.SetReadLimit(0);
    file.Load(path);
    ASSERT_EQ(file.Kind(), PE_32);
    ASSERT_TRUE(file.IsMappedFromFile());
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    const std::string expected = AllText(p);
    EXPECT_EQ(file.Base()[0x1800], whole[0x1800]);
    EXPECT_FALSE(file.ChangedWhileRead());
    c.apply(path);
    EXPECT_TRUE(file.ChangedWhileRead());
    // Read before the change: as it was, so every page renders the same.
    EXPECT_EQ(file.Base()[0x1800], whole[0x1800]);
    EXPECT_EQ(AllText(p), expected);
    // Not read before: the file as it is now.
    EXPECT_EQ(file.Base()[whole.size() - 1], c.unreadAfter);
    EXPECT_EQ(file.Base()[whole.size() - 1], c.unreadAfter);  // and it stays so
    // The next load is of the file as it is now.
    file.Close();
    EXPECT_FALSE(file.ChangedWhileRead());
  }
}

// A fault that is not the first touch of a chunk of a view read on demand
// ends the process as before (by SIGSEGV; a sanitizer's handler, when one was
// there first, reports it and exits with 1 or aborts): a read of memory no
// file is read into, and a write into the read-only view.
TEST(Truncation, AFaultElsewhereStillEndsTheProcess) {
  TempDir dir;
  const std::string path = dir.Write("y.exe", BuildPe(ThreeSectionSpec()));
  for (const bool intoTheView : {false, true}) {
    SCOPED_TRACE(intoTheView ? "a write into the view" : "a read elsewhere");
    EXPECT_EXIT(
        {
          CPeFile file;
          file.SetReadLimit(0);
          file.Load(path);  // read on demand, under the handler
          if (!file.IsMappedFromFile()) std::exit(10);
          if (file.Base()[0] != 'M') std::exit(12);
          if (intoTheView) {
            *const_cast<volatile uint8_t*>(file.Base()) = 0;
          } else {
            auto* p = static_cast<volatile uint8_t*>(
                ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            std::exit(p[0]);
          }
          std::exit(13);
        },
        [](int status) {
          return (WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGABRT)) ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 1);
        },
        "");
  }
}

// A file read on demand that is written to in place (same size) is said to
// have changed: the chunks read later are of the new version.
TEST(Truncation, AFileReadOnDemandWrittenToInPlaceSaysItChanged) {
  TempDir dir;
  const std::string path = dir.Write("w.exe", BuildPe(ImportExportSpec(PE_32)));
  CPeFile file;
  file.SetReadLimit(0);
  file.Load(path);
  ASSERT_TRUE(file.IsMappedFromFile());
  EXPECT_FALSE(file.ChangedWhileRead());
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // A modification time of its own, whatever the clock's resolution.
  const struct timespec later[2] = {{0, UTIME_OMIT}, {file.MappedStat().st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::pwrite(fd, "XY", 2, 0x500), 2);
  ASSERT_EQ(::futimens(fd, later), 0);
  ::close(fd);
  EXPECT_TRUE(file.ChangedWhileRead());
}

// Threads that touch the same chunks of a view read on demand at once each
// see the file's bytes: a chunk is read once, and a thread that finds it
// being read waits for it.
TEST(Truncation, ThreadsTouchingAViewReadOnDemandSeeTheFile) {
  TempDir dir;
  std::vector<uint8_t> whole(4 << 20);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  whole[0] = 'M';
  whole[1] = 'Z';
  const std::string path = dir.Write("t.bin", whole);
  for (int round = 0; round < 4; ++round) {
    CPeFile file;
    file.SetReadLimit(0);
    file.Load(path);
    ASSERT_TRUE(file.IsMappedFromFile());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        // Each thread walks the file in its own order of pages.
        for (size_t k = 0; k < whole.size() / 4096; ++k) {
          const size_t page = (k * (2 * t + 1)) % (whole.size() / 4096);
          const size_t at = page * 4096 + static_cast<size_t>(t) * 97;
          if (file.Base()[at] != whole[at]) ++wrong;
        }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(file.ChangedWhileRead());
  }
}

