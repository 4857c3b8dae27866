// A file cut anywhere in its headers shows only its own bytes: no cell, row or
// dump byte comes from past its end, however the view around it is filled.
#include <gtest/gtest.h>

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
    // No digest: the file is no longer the one that was loaded, and the
    // digest of another version would not be the digest of what is shown.
    EXPECT_EQ(file.GetMd5(), "");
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

// A mapped file (every file larger than the read limit, which is 0 unless
// set): shortened under the view, the pages it lost read as zeros
// (where a plain mapping would fault: SIGBUS) and the file says it changed.
TEST(Truncation, AMappedFileShortenedUnderTheViewReadsZerosAndSaysSo) {
  TempDir dir;
  PeSpec spec = ImportExportSpec(PE_32);
  spec.fileSize = 64 << 10;
  std::vector<uint8_t> whole = BuildPe(spec);
  std::fill(whole.begin() + 0x1000, whole.end(), uint8_t{0x5A});
  const std::string path = dir.Write("big.exe", whole);
  for (off_t cut : {off_t{0x2000}, off_t{0}}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    dir.Write("big.exe", whole);
    CPeFile file;
    file.Load(path);
    ASSERT_EQ(file.Kind(), PE_32);
    ASSERT_TRUE(file.IsMappedFromFile());
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    const std::string expected = AllText(p);
    EXPECT_FALSE(file.ChangedWhileRead());
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    // Bytes still in the file read as before; the last byte is gone.
    if (cut > 0) {
      EXPECT_EQ(file.Base()[0x1800], 0x5A);
    }
    EXPECT_TRUE(file.ChangedWhileRead());  // its size says so already
    EXPECT_EQ(file.Base()[whole.size() - 1], 0);
    if (cut > 0) {
      EXPECT_EQ(AllText(p), expected);
    } else {
      EXPECT_EQ(file.Base()[0], 0);
      (void)AllText(p);  // zeros from the start: no crash, whatever it shows
    }
    // The next load is of the file as it is now.
    file.Close();
    EXPECT_FALSE(file.ChangedWhileRead());
  }
}

// A fault in memory that no loaded file maps is not taken for a changed file:
// it ends the process as before (by SIGBUS; a sanitizer's handler, when one
// was there first, reports it and exits with 1 or aborts).
TEST(Truncation, AFaultElsewhereStillEndsTheProcess) {
  TempDir dir;
  const std::string path = dir.Write("x.bin", std::vector<uint8_t>(8192, 1));
  EXPECT_EXIT(
      {
        CPeFile file;
        file.Load(dir.Write("y.exe", BuildPe(ThreeSectionSpec())));  // mapped, under the guard
        if (!file.IsMappedFromFile()) std::exit(10);
        const int fd = ::open(path.c_str(), O_RDONLY);
        auto* p = static_cast<volatile uint8_t*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
        if (::ftruncate(::open(path.c_str(), O_WRONLY), 0) != 0) std::exit(11);
        std::exit(p[4096]);
      },
      [](int status) {
        return (WIFSIGNALED(status) && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT)) ||
               (WIFEXITED(status) && WEXITSTATUS(status) == 1);
      },
      "");
}

// A mapped file written to in place (same size) shows the new bytes page by
// page: it is said to have changed as well.
TEST(Truncation, AMappedFileWrittenToInPlaceSaysItChanged) {
  TempDir dir;
  const std::string path = dir.Write("w.exe", BuildPe(ImportExportSpec(PE_32)));
  CPeFile file;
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
