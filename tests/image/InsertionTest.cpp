// Section insertion: the header edit and the whole sequence on real files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "PeBuilder.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "edit/FileReplace.h"
#include "edit/PrivateNames.h"
#include "edit/SectionInsertion.h"

namespace {

// A file written from a description, loaded, with a parser attached to it.
struct Loaded {
  Loaded(const TempDir& dir, const PeSpec& spec, const std::string& name = "app.exe")
      : original(BuildPe(spec)), path(dir.Write(name, original)) {
    Load();
  }
  void Load() {
    file.Close();
    file.Load(path);
    parser.Attach(file.Kind(), file.Base(), file.FileSize());
  }
  InsertionResult Insert(std::string_view name, std::string_view size, bool backup = false) {
    return InsertSection(file, parser, name, size, backup);
  }
  std::vector<uint8_t> original;
  std::string path;
  CPeFile file;
  CPeParser parser;
};

IMAGE_SECTION_HEADER HeaderAt(const std::vector<uint8_t>& b, uint64_t off) {
  IMAGE_SECTION_HEADER h;
  std::memcpy(&h, b.data() + off, sizeof h);
  return h;
}

// After the three headers of ThreeSectionSpec.
uint64_t SlotOf(int kind) { return 0x80 + (kind == PE_64 ? 264 : 248) + 3 * 40; }
constexpr uint64_t kSlot = 0x80 + 248 + 3 * 40;
constexpr uint64_t kPointerToSymbolTable = 0x80 + 4 + 8;
constexpr uint64_t kNumberOfSections = 0x80 + 4 + 2;
constexpr uint64_t kSizeOfImage = 0x80 + 24 + 56;
constexpr uint64_t kCheckSum = 0x80 + 24 + 64;

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The PE checksum as the format describes it, written out plainly: 32-bit
// words summed with their carries, folded to 16 bits, plus the length.
uint32_t ChecksumOf(std::vector<uint8_t> b, uint64_t checkSumAt = kCheckSum) {
  std::memset(b.data() + checkSumAt, 0, 4);
  const size_t length = b.size();
  b.resize((length + 3) / 4 * 4, 0);
  uint64_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, b.data() + i, 4);
    sum = (sum & 0xFFFFFFFF) + w + (sum >> 32);
  }
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = sum + (sum >> 16);
  return static_cast<uint32_t>((sum & 0xFFFF) + length);
}

}  // namespace

TEST(Insertion, TheExampleAddsMobu) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    Loaded img(dir, ThreeSectionSpec(kind));
    const InsertionResult r = img.Insert("mobu", "1000", true);
    ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
    EXPECT_EQ(r.backupPath, dir.File("app.bak"));
    EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), img.original);

    const std::vector<uint8_t> after = ReadFileBytes(img.path);
    ASSERT_EQ(after.size(), 0x1A00u);
    const IMAGE_SECTION_HEADER h = HeaderAt(after, SlotOf(kind));
    EXPECT_EQ(std::memcmp(h.Name, "mobu\0\0\0\0", 8), 0);
    EXPECT_EQ(h.VirtualSize, 0x1000u);
    EXPECT_EQ(h.VirtualAddress, 0x4000u);
    EXPECT_EQ(h.SizeOfRawData, 0x1000u);
    EXPECT_EQ(h.PointerToRawData, 0xA00u);
    EXPECT_EQ(h.Characteristics, 0xC0000020u);
    EXPECT_EQ(h.PointerToRelocations | h.PointerToLinenumbers | h.NumberOfRelocations | h.NumberOfLinenumbers, 0u);
    EXPECT_EQ(std::memcmp(&r.header, &h, sizeof h), 0);

    // Exactly the header slot, NumberOfSections and SizeOfImage changed; the
    // appended bytes are zero.
    std::vector<uint8_t> expected = img.original;
    expected.resize(0x1A00, 0);
    PutBytes(expected, SlotOf(kind), &h, sizeof h);
    Put16(expected, kNumberOfSections, 4);
    Put32(expected, kSizeOfImage, 0x5000);
    EXPECT_EQ(after, expected);

    img.Load();
    EXPECT_EQ(img.parser.GetSectionCount(), 4);
    EXPECT_EQ(img.parser.RvaToFoa(0x4010), 0xA10u);
    EXPECT_EQ(img.parser.GetSectionName(), "mobu");
  }
}

TEST(Insertion, SizesAndNames) {
  const struct {
    const char* name;
    const char* size;
    uint32_t raw, virt;
    const char nameBytes[9];
  } cases[] = {
      {"mobu", "10", 0x200, 0x1000, "mobu"},
      {"mobu", "1001", 0x1200, 0x2000, "mobu"},
      {"mobu", "a00", 0xA00, 0x1000, "mobu"},
      {"mobu", "A00", 0xA00, 0x1000, "mobu"},
      {"mobu", "0", 0x200, 0x1000, "mobu"},  // an explicit 0: the smallest section
      {"12345678", "200", 0x200, 0x1000, "12345678"},
      {"x", "200", 0x200, 0x1000, "x"},
      {"区段", "200", 0x200, 0x1000, "\xC7\xF8\xB6\xCE"},  // written in code page 936
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.size);
    TempDir dir;
    Loaded img(dir, ThreeSectionSpec());
    const InsertionResult r = img.Insert(c.name, c.size);
    ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
    EXPECT_EQ(r.header.SizeOfRawData, c.raw);
    EXPECT_EQ(r.header.VirtualSize, c.virt);
    EXPECT_EQ(std::memcmp(r.header.Name, c.nameBytes, 8), 0);
    EXPECT_EQ(ReadFileBytes(img.path).size(), 0xA00u + c.raw);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"app.exe"});  // no backup unless asked, nothing left over
  }
}

TEST(Insertion, HeaderEditRefreshesTranslation) {
  std::vector<uint8_t> b = BuildPe(ThreeSectionSpec());
  CPeParser p;
  p.AttachWritable(PE_32, b.data(), b.size());
  EXPECT_EQ(p.RvaToFoa(0x4800), 0u);
  IMAGE_SECTION_HEADER h{};
  std::memcpy(h.Name, "mobu", 4);
  h.VirtualAddress = 0x4000;
  h.VirtualSize = 0x1000;
  h.PointerToRawData = 0xA00;
  h.SizeOfRawData = 0x1000;
  ASSERT_TRUE(p.AddSection(h, 0x5000));
  EXPECT_EQ(p.RvaToFoa(0x4800), 0x1200u);
  EXPECT_EQ(p.GetSectionName(), "mobu");

  // A slot that does not lie in the bytes: nothing at all is written.
  const std::vector<uint8_t> before = b;
  CPeParser q;
  q.AttachWritable(PE_32, b.data(), kSlot + 41 + 20);  // the new slot ends past these bytes
  EXPECT_FALSE(q.AddSection(h, 0x6000));
  EXPECT_EQ(b, before);
  // Bytes attached for reading (a view's mapping): refused, nothing written.
  CPeParser r;
  r.Attach(PE_32, b.data(), b.size());
  EXPECT_FALSE(r.AddSection(h, 0x6000));
  EXPECT_EQ(b, before);
}

TEST(Insertion, ImageWithoutSectionsGetsItsFirstAtTheEndOfTheFile) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  spec.sections.clear();
  spec.sizeOfImage = 0x1000;
  Loaded img(dir, spec);
  const InsertionResult r = img.Insert("first", "200");
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  EXPECT_EQ(r.header.PointerToRawData, 0x400u);
  EXPECT_EQ(r.header.VirtualAddress, 0x1000u);
  EXPECT_EQ(ReadFileBytes(img.path).size(), 0x600u);
}

// The new section starts on SectionAlignment past SizeOfImage and every
// section, its raw data on FileAlignment at the end of the file; SizeOfImage
// becomes its aligned end.
TEST(Insertion, ResultsAreAligned) {
  const struct {
    const char* what;
    uint32_t sizeOfImage, lastVirtualSize, lastRawSize;
    uint64_t fileSize;
    uint32_t va, pointer, newSizeOfImage;
  } cases[] = {
      {"SizeOfImage at the end of .reloc", 0x3420, 0x420, 0x428, 0xC28, 0x4000, 0xE00, 0x5000},
      {"SizeOfImage short of the last section", 0x3000, 0x1800, 0x200, 0xA00, 0x5000, 0xA00, 0x6000},
      {"raw data ending off alignment", 0x4000, 0x80, 0x1852 - 0x800, 0x1852, 0x4000, 0x1A00, 0x5000},
  };
  for (int kind : {PE_32, PE_64}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " kind " + std::to_string(kind));
      TempDir dir;
      PeSpec spec = ThreeSectionSpec(kind);
      spec.sizeOfImage = c.sizeOfImage;
      spec.sections[2].virtualSize = c.lastVirtualSize;
      spec.sections[2].sizeOfRawData = c.lastRawSize;
      spec.sections[2].data.assign(c.lastRawSize, 0x5A);  // the tail of the last section is not zero
      spec.fileSize = c.fileSize;
      Loaded img(dir, spec);
      const InsertionResult r = img.Insert("new", "1000");
      ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
      EXPECT_EQ(r.header.VirtualAddress, c.va);
      EXPECT_EQ(r.header.PointerToRawData, c.pointer);
      img.Load();
      EXPECT_EQ(img.parser.GetOptionalHeader() != nullptr, true);
      EXPECT_EQ(img.parser.Bytes().Value<uint32_t>(kSizeOfImage), c.newSizeOfImage);
      // The loader reads the new section from its pointer: all zero.
      const auto raw = img.parser.Bytes().Clip(img.parser.RvaToFoa(c.va), 0x1000);
      ASSERT_EQ(raw.size(), 0x1000u);
      EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](uint8_t x) { return x == 0; }));
    }
  }
}

TEST(Insertion, NonZeroCheckSumIsRecomputedAndZeroStaysZero) {
  for (uint32_t checkSum : {0u, 0x12345u}) {
    TempDir dir;
    PeSpec spec = ThreeSectionSpec();
    spec.checkSum = checkSum;
    spec.sections[1].data = {1, 2, 3, 0xFF, 0xFE, 0x80};
    Loaded img(dir, spec);
    ASSERT_EQ(img.Insert("mobu", "1000").outcome, InsertionResult::kAdded);
    const std::vector<uint8_t> after = ReadFileBytes(img.path);
    uint32_t stored;
    std::memcpy(&stored, after.data() + kCheckSum, 4);
    EXPECT_EQ(stored, checkSum == 0 ? 0u : ChecksumOf(after));
  }
}

// The COFF symbol table and string table of an unstripped GCC build stay where
// PointerToSymbolTable says; the new raw data follows them, aligned.
TEST(Insertion, CoffSymbolTableStaysWhereItsPointerSays) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  spec.fileSize = 0xA00 + 2 * 18 + 9;
  spec.patch = [](std::vector<uint8_t>& b) {
    Put32(b, kPointerToSymbolTable, 0xA00);
    Put32(b, kPointerToSymbolTable + 4, 2);  // NumberOfSymbols
    for (int i = 0; i < 36; ++i) b[0xA00 + i] = static_cast<uint8_t>(0x40 + i);
    Put32(b, 0xA00 + 36, 9);  // the string table: its size, then "_main\0" ...
    std::memcpy(b.data() + 0xA00 + 40, "mai", 3);
    b[0xA00 + 43] = 0;
  };
  Loaded img(dir, spec);
  const InsertionResult r = img.Insert("mobu", "1000");
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  EXPECT_EQ(r.header.PointerToRawData, 0xC00u);
  const std::vector<uint8_t> after = ReadFileBytes(img.path);
  ASSERT_EQ(after.size(), 0x1C00u);
  EXPECT_TRUE(std::equal(img.original.begin() + 0xA00, img.original.end(), after.begin() + 0xA00));
  uint32_t pointer;
  std::memcpy(&pointer, after.data() + kPointerToSymbolTable, 4);
  EXPECT_EQ(pointer, 0xA00u);
}

// Every refusal names its reason and leaves the file as it was.
TEST(Insertion, RefusalsWriteNothing) {
  const auto three = [](std::function<void(PeSpec&)> f) {
    PeSpec s = ThreeSectionSpec();
    f(s);
    return s;
  };
  const auto overlay = [](const std::string& bytes) {
    return [bytes](PeSpec& s) {
      s.fileSize = 0xA00 + bytes.size();
      s.patch = [bytes](std::vector<uint8_t>& b) { std::memcpy(b.data() + 0xA00, bytes.data(), bytes.size()); };
    };
  };
  const struct {
    const char* what;
    PeSpec spec;
    const char* name;
    const char* size;
    const char* message;  // a part of the message
  } cases[] = {
      {"overlay", three(overlay("payload read from the end")), "mobu", "1000", "附加数据"},
      {"NSIS overlay", three(overlay(std::string("\xEF\xBE\xAD\xDENullsoftInst", 16))), "mobu", "1000", "NSIS"},
      {"NSIS header some way into the trailing data",
       three(overlay(std::string(0xA08, '\0') + std::string("\xEF\xBE\xAD\xDENullsoftInst", 16))), "mobu", "1000",
       "NSIS"},
      {"certificate table inside the sections' raw data", three([](PeSpec& s) {
         s.directories[4] = {0x900, 0x100};
       }), "mobu", "1000", "证书"},
      {"empty name", ThreeSectionSpec(), "", "1000", "不能为空"},
      {"name reserved for the COFF string table", ThreeSectionSpec(), "/4", "1000", "保留"},
      {"certificate table", three([](PeSpec& s) {
         s.fileSize = 0xA00 + 0x100;
         s.directories[4] = {0xA00, 0x100};
         s.patch = [](std::vector<uint8_t>& b) { b[0xA08] = 2; };
       }), "mobu", "1000", "证书"},
      {"symbol table pointer with other data after it", three([](PeSpec& s) {
         s.fileSize = 0xA00 + 0x80;
         s.patch = [](std::vector<uint8_t>& b) {
           Put32(b, kPointerToSymbolTable, 0xA00);
           Put32(b, kPointerToSymbolTable + 4, 1);
           Put32(b, 0xA00 + 18, 4);
           b[0xA40] = 7;
         };
       }), "mobu", "1000", "附加数据"},
      {"section table beyond SizeOfHeaders", three([](PeSpec& s) { s.sizeOfHeaders = 0x1E0; }), "mobu", "1000",
       "SizeOfHeaders"},
      {"slot not empty", three([](PeSpec& s) { s.patch = [](auto& b) { b[kSlot + 39] = 1; }; }), "mobu", "1000", "不为空"},
      {"slot over raw data", three([](PeSpec& s) { s.sections[0].pointerToRawData = 0x200; }), "mobu", "1000", ".text"},
      {"slot over the optional header", three([](PeSpec& s) {
         s.sizeOfOptionalHeader = 0x40;  // the table begins among the optional header's fields
         s.sections.clear();
         s.sizeOfImage = 0x1000;
       }), "mobu", "1000", "可选头"},
      {"file alignment 0", three([](PeSpec& s) { s.fileAlignment = 0; }), "mobu", "1000", "对齐"},
      {"section alignment 0", three([](PeSpec& s) { s.sectionAlignment = 0; }), "mobu", "1000", "对齐"},
      {"65,535 sections", three([](PeSpec& s) { s.numberOfSections = 0xFFFF; }), "mobu", "1000", "65535"},
      {"aligned size overflows", ThreeSectionSpec(), "mobu", "FFFFFFFF", "32 位"},
      {"SizeOfImage overflows", three([](PeSpec& s) { s.sizeOfImage = 0xFFFFF000; }), "mobu", "1000", "32 位"},
      {"empty size", ThreeSectionSpec(), "mobu", "", "十六进制"},
      {"size not hexadecimal", ThreeSectionSpec(), "mobu", "0x10", "十六进制"},
      {"size of nine characters", ThreeSectionSpec(), "mobu", "000001000", "十六进制"},
      {"name of nine bytes", ThreeSectionSpec(), "123456789", "1000", "8 个字节"},
      {"name over eight bytes in code page 936", ThreeSectionSpec(), "区段名字长", "1000", "8 个字节"},
      {"name outside code page 936", ThreeSectionSpec(), "\xF0\x9F\x98\x80", "1000", "GBK"},
      {"not PE", three([](PeSpec& s) { s.kind = PE_DOS; }), "mobu", "1000", "PE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Loaded img(dir, c.spec);
    const InsertionResult r = img.Insert(c.name, c.size, true);
    EXPECT_EQ(r.outcome, InsertionResult::kRefused);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    img.file.Close();
    EXPECT_EQ(ReadFileBytes(img.path), img.original);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"app.exe"});  // no backup, nothing left over
  }
}

// A closed file has nothing to insert into: a refusal, not a crash.
TEST(Insertion, AfterCloseIsRefused) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec());
  img.file.Close();
  const InsertionResult r = img.Insert("mobu", "1000", true);
  EXPECT_EQ(r.outcome, InsertionResult::kRefused);
  EXPECT_EQ(ReadFileBytes(img.path), img.original);
}

TEST(Insertion, ReadOnlyFileIsRefused) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec());
  ASSERT_EQ(::chmod(img.path.c_str(), 0444), 0);
  img.Load();  // as root the file opens for writing anyway; its mode still says read-only
  const InsertionResult r = img.Insert("mobu", "1000", true);
  EXPECT_EQ(r.outcome, InsertionResult::kRefused);
  EXPECT_NE(r.message.find("只读"), std::string::npos);
  img.file.Close();
  EXPECT_EQ(ReadFileBytes(img.path), img.original);
}

// A backup never replaces a file: a taken name gives the first free
// "stem.N.bak", and a file named like its own backup is really changed.
TEST(Insertion, BackupsTakeAFreeName) {
  TempDir dir;
  dir.Write("app.bak", {9, 9});  // app.dll's only backup
  Loaded img(dir, ThreeSectionSpec());
  InsertionResult r = img.Insert("one", "200", true);
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  EXPECT_EQ(r.backupPath, dir.File("app.1.bak"));
  img.Load();
  const std::vector<uint8_t> afterOne = ReadFileBytes(img.path);
  r = img.Insert("two", "200", true);
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  EXPECT_EQ(r.backupPath, dir.File("app.2.bak"));
  EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(ReadFileBytes(dir.File("app.1.bak")), img.original);
  EXPECT_EQ(ReadFileBytes(dir.File("app.2.bak")), afterOne);

  Loaded self(dir, ThreeSectionSpec(), "prog.bak");
  r = self.Insert("mobu", "1000", true);
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  EXPECT_EQ(r.backupPath, dir.File("prog.1.bak"));
  EXPECT_EQ(ReadFileBytes(self.path).size(), 0x1A00u);  // the file on disk has its section
  EXPECT_EQ(ReadFileBytes(dir.File("prog.1.bak")), self.original);
}

TEST(Insertion, FailedBackupStopsEverything) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec());
  // Every backup name is taken (a dangling link takes a name too).
  ASSERT_EQ(::symlink("x", dir.File("app.bak").c_str()), 0);
  for (int n = 1; n < 10000; ++n) ASSERT_EQ(::symlink("x", dir.File("app." + std::to_string(n) + ".bak").c_str()), 0);
  const InsertionResult r = img.Insert("mobu", "1000", true);
  EXPECT_EQ(r.outcome, InsertionResult::kRefused);
  EXPECT_NE(r.message.find("备份"), std::string::npos) << r.message;
  img.file.Close();
  EXPECT_EQ(ReadFileBytes(img.path), img.original);
}

// The file keeps its permissions and owner; a link keeps pointing at the file
// it named, which is the one changed; a file with other hard links is refused.
TEST(Insertion, PermissionsLinksAndHardLinks) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec(), "real.exe");
  img.file.Close();
  ASSERT_EQ(::chmod(img.path.c_str(), 0751), 0);
  ASSERT_EQ(::symlink("real.exe", dir.File("link.exe").c_str()), 0);
  img.path = dir.File("link.exe");
  img.Load();
  ASSERT_EQ(img.Insert("mobu", "1000").outcome, InsertionResult::kAdded);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("link.exe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(dir.File("real.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_size, 0x1A00);

  ASSERT_EQ(::link(dir.File("real.exe").c_str(), dir.File("other.exe").c_str()), 0);
  img.Load();
  const InsertionResult r = img.Insert("two", "1000");
  EXPECT_EQ(r.outcome, InsertionResult::kRefused);
  EXPECT_NE(r.message.find("硬链接"), std::string::npos) << r.message;
}

// A sparse file stays sparse: the copy writes only where the file holds data
// and the new section is a hole.
TEST(Insertion, SparseFileStaysSparse) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  constexpr uint32_t kBig = 256u << 20;
  spec.sections[2].sizeOfRawData = kBig;
  spec.sections[2].virtualSize = kBig;
  spec.sizeOfImage = 0;
  spec.fileSize = 0x800;  // the rest is made a hole below
  const std::string path = dir.Write("big.exe", BuildPe(spec));
  ASSERT_EQ(::truncate(path.c_str(), 0x800 + kBig), 0);
  CPeFile file;
  file.Load(path);
  CPeParser parser;
  parser.Attach(file.Kind(), file.Base(), file.FileSize());
  const InsertionResult r = InsertSection(file, parser, "big", "10000000", true);
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  for (const std::string& p : {path, r.backupPath}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 4u << 20) << p;  // a few blocks, not hundreds of megabytes
  }
}

// A write past the file-size limit fails with its reason; the process is not
// killed, the file is unchanged and nothing is left behind.
TEST(Insertion, FileSizeLimitGivesItsReason) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{0x1000, 0x1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const InsertionResult r = img.Insert("mobu", "1000", true);
    const bool ok = r.outcome == InsertionResult::kRefused && r.message.find(std::strerror(EFBIG)) != std::string::npos;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  img.file.Close();
  EXPECT_EQ(ReadFileBytes(img.path), img.original);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"app.exe"});
}

// Killed at any moment, the insertion leaves the old file or the new one at
// the path, never a mixture.
TEST(Insertion, KillAtAnyMomentLeavesTheOldOrTheNewFile) {
  TempDir dir;
  PeSpec spec = ThreeSectionSpec();
  constexpr uint32_t kData = 8u << 20;
  spec.sections[2].sizeOfRawData = kData;
  spec.sections[2].virtualSize = kData;
  spec.sizeOfImage = 0;
  spec.sections[2].data.assign(kData, 0x77);  // real data, so that copying takes a while
  const std::vector<uint8_t> original = BuildPe(spec);
  // How long one whole insertion takes here; the kills fall anywhere in it.
  const auto insertInChild = [&](const std::string& path, bool backup) {
    const pid_t child = ::fork();
    if (child == 0) {
      CPeFile file;
      file.Load(path);
      CPeParser parser;
      parser.Attach(file.Kind(), file.Base(), file.FileSize());
      (void)InsertSection(file, parser, "mobu", "1000", backup);
      ::_exit(0);
    }
    return child;
  };
  const auto start = std::chrono::steady_clock::now();
  const pid_t timed = insertInChild(dir.Write("app.exe", original), true);
  ASSERT_GE(timed, 0);
  ::waitpid(timed, nullptr, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ::unlink(dir.File("app.bak").c_str());

  std::mt19937 rng(7);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 12; ++round) {
    const std::string path = dir.Write("app.exe", original);
    const pid_t child = insertInChild(path, round % 2 == 0);
    ASSERT_GE(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (whole.count() * 6 / 5 + 1)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::vector<uint8_t> now = ReadFileBytes(path);
    if (now == original) {
      ++sawOld;
    } else {
      ++sawNew;
      ASSERT_EQ(now.size(), original.size() + 0x1000) << "round " << round;
      ASSERT_TRUE(std::equal(original.begin() + 0x1000, original.end(), now.begin() + 0x1000)) << "round " << round;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "round " << round << ": no second link of the live file";
    // A backup; or, killed at the exchange, the new file or the old one under
    // its private name, which the next insertion clears.
    bool leftover = false;
    for (const std::string& name : Names(dir.path())) {
      const bool bak = name.size() > 4 && name.substr(name.size() - 4) == ".bak";
      if (name == "app.exe" || bak) continue;
      leftover = true;
      const size_t size = ReadFileBytes(dir.File(name)).size();
      EXPECT_TRUE(name.starts_with("app.exe.quillet-") && (size == original.size() || size == original.size() + 0x1000))
          << "left over: " << name;
    }
    if (leftover) {
      CPeFile file;
      file.Load(path);
      CPeParser parser;
      parser.Attach(file.Kind(), file.Base(), file.FileSize());
      EXPECT_EQ(InsertSection(file, parser, "next", "200", false).outcome, InsertionResult::kAdded);
      for (const std::string& name : Names(dir.path()))
        EXPECT_FALSE(name.starts_with("app.exe.quillet-")) << "round " << round << ": not cleared: " << name;
    }
    for (const std::string& name : Names(dir.path())) ::unlink(dir.File(name).c_str());
  }
  EXPECT_EQ(sawOld + sawNew, 12);
  std::printf("killed 12 insertions: %d left the old file, %d the new one\n", sawOld, sawNew);
}

namespace {

// The replacement's seams, set for one test and cleared after it.
struct Seams {
  explicit Seams(ReplacementSeams seams) { ReplacementSeamsForTests() = std::move(seams); }
  ~Seams() { ReplacementSeamsForTests() = {}; }
  Seams(const Seams&) = delete;
  Seams& operator=(const Seams&) = delete;
};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// The instant between the last check of the path and the exchange: a file
// put in the file's place, or a change of the file, is found in what came out
// from under the path, and the names go back. Whatever was done in that
// instant stands; the new version and its name are gone, no backup is made.
TEST(InsertionStale, AFileReplacedOrChangedAtTheExchangeIsExchangedBack) {
  const std::vector<uint8_t> other = BuildPe(ImportExportSpec());
  const struct {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> change;
    std::vector<std::string> names;  // the directory afterwards
  } cases[] = {
      {"another file renamed over it, the old one moved aside",
       [&](const TempDir& dir, const std::string& path) {
         ASSERT_EQ(::rename(path.c_str(), dir.File("aside.exe").c_str()), 0);
         ASSERT_EQ(::rename(dir.Write("other.exe", other).c_str(), path.c_str()), 0);
       },
       {"app.exe", "aside.exe"}},
      {"another file renamed over it",
       [&](const TempDir& dir, const std::string& path) {
         ASSERT_EQ(::rename(dir.Write("other.exe", other).c_str(), path.c_str()), 0);
       },
       {"app.exe"}},
      {"written in place, the size unchanged",
       [](const TempDir&, const std::string& path) {
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "edit", 4, 0x400), 4);
         ::close(fd);
       },
       {"app.exe"}},
      {"written in place, its modification time put back (as rsync --inplace -t does)",
       [](const TempDir&, const std::string& path) {
         struct stat st {};
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "edit", 4, 0x400), 4);
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::futimens(fd, times), 0);
         ::close(fd);
       },
       {"app.exe"}},
      {"made longer",
       [](const TempDir&, const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 0xC00), 0); },
       {"app.exe"}},
      {"given a second name",
       [](const TempDir& dir, const std::string& path) {
         ASSERT_EQ(::link(path.c_str(), dir.File("second.exe").c_str()), 0);
       },
       {"app.exe", "second.exe"}},
      {"its permissions changed",
       [](const TempDir&, const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); },
       {"app.exe"}},
  };
  for (const auto& c : cases) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (backup ? ", with a backup" : ""));
      TempDir dir;
      Loaded img(dir, ThreeSectionSpec());
      std::vector<uint8_t> changed;
      bool reached = false;
      const Seams seams({[&](ReplaceInstant at) {
        if (at != ReplaceInstant::kBeforeExchange) return;
        reached = true;
        c.change(dir, img.path);
        changed = ReadFileBytes(img.path);
      }});
      const InsertionResult r = img.Insert("new", "1000", backup);
      ASSERT_TRUE(reached);
      EXPECT_EQ(r.outcome, InsertionResult::kRefused);
      EXPECT_TRUE(r.fileChanged);
      EXPECT_EQ(r.message, "在换入新版本的一刻发现文件已被改动或替换，新版本已撤回，请重新载入，文件未改动。");
      EXPECT_TRUE(r.backupPath.empty());
      img.file.Close();
      EXPECT_EQ(ReadFileBytes(img.path), changed);
      if (c.names.size() > 1) { EXPECT_EQ(ReadFileBytes(dir.File(c.names[1])), img.original); }
      EXPECT_EQ(Names(dir.path()), c.names) << "no new version, no private name, no backup";
    }
  }
}

// Killed at either instant in which a private name exists, an insertion
// leaves the old file or the new one at the path, with one link, and its
// private name beside it. The next insertion proves that name its own and
// clears it: the new file that never took the path's place is removed; the
// old one that came out goes, or becomes the backup that was asked for.
TEST(Insertion, WhatAKillAtTheExchangeLeavesTheNextInsertionClears) {
  // A name so long that the private names must cut it short, too.
  for (const std::string& file : {std::string("app.exe"), std::string(240, 'n') + ".exe"}) {
    for (bool unnamed : {true, false}) {
      for (ReplaceInstant instant : {ReplaceInstant::kBeforeExchange, ReplaceInstant::kAfterExchange}) {
        for (bool backup : {false, true}) {
          const bool exchanged = instant == ReplaceInstant::kAfterExchange;
          SCOPED_TRACE(file.substr(0, 8) + (unnamed ? ", " : ", without unnamed files, ") +
                       (exchanged ? "after" : "before") + " the exchange" + (backup ? ", with a backup" : ""));
          TempDir dir;
          Loaded img(dir, ThreeSectionSpec(), file);
          const std::string backupName = file.substr(0, file.size() - 3) + "bak";
          img.file.Close();
          const pid_t child = ::fork();
          ASSERT_GE(child, 0);
          if (child == 0) {
            ReplacementSeamsForTests().withoutUnnamedFiles = !unnamed;
            ReplacementSeamsForTests().at = [instant](ReplaceInstant at) {
              if (at == instant) ::raise(SIGKILL);
            };
            img.Load();
            (void)img.Insert("mobu", "1000", backup);
            ::_exit(0);
          }
          int status = 0;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the instant was not reached";

          const std::vector<uint8_t> now = ReadFileBytes(img.path);
          EXPECT_EQ(now.size(), exchanged ? 0x1A00u : img.original.size());
          if (!exchanged) { EXPECT_EQ(now, img.original); }
          struct stat st {};
          ASSERT_EQ(::stat(img.path.c_str(), &st), 0);
          EXPECT_EQ(st.st_nlink, 1u);
          std::vector<std::string> left = Names(dir.path());
          ASSERT_EQ(left.size(), 2u);
          if (left[0] != file) std::swap(left[0], left[1]);
          ASSERT_EQ(left[0], file);
          ASSERT_NE(left[1].find(".quillet-"), std::string::npos) << left[1];
          EXPECT_EQ(ReadFileBytes(dir.File(left[1])).size(), exchanged ? img.original.size() : 0x1A00u);

          img.Load();
          const InsertionResult r = img.Insert("next", "200");
          ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
          const bool kept = exchanged && backup;
          EXPECT_NE(r.message.find(kept ? "上次中断的增加区段换下的原文件已改名为备份 " + dir.File(backupName)
                                        : "已删除上次中断的增加区段留下的" + std::string(exchanged ? "原文件 " : "新文件 ") +
                                              dir.File(left[1])),
                    std::string::npos)
              << r.message;
          std::vector<std::string> afterwards = {file};
          if (kept) afterwards.push_back(backupName);
          std::sort(afterwards.begin(), afterwards.end());
          EXPECT_EQ(Names(dir.path()), afterwards);
          if (kept) { EXPECT_EQ(ReadFileBytes(dir.File(backupName)), img.original); }
        }
      }
    }
  }
}

// Only a file that is provably what an insertion killed midway left is
// cleared: its name states its own inode (the new file), or the inode of the
// file that came out and that the path now names the new one; it has one
// link and is not locked by an insertion under way. Everything else stays.
TEST(InsertionLeftovers, OnlyWhatIsProvablyAnInsertionsOwnIsCleared) {
  enum Fate { kStays, kRemoved, kBackup };
  const auto hex = [](ino_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "%llx", static_cast<unsigned long long>(v));
    return std::string(t);
  };
  // Each case makes a file under a name derived from its own inode (`own`)
  // and the target's (`live`); `also` does more to it.
  const struct {
    const char* what;
    std::function<std::string(ino_t own, ino_t live)> name;
    Fate fate;
    std::function<void(const TempDir&, const std::string& path)> also;
  } cases[] = {
      {"the new file, never put in place", [&](ino_t own, ino_t) { return "app.exe.quillet-" + hex(own) + "-7"; },
       kRemoved, {}},
      {"the old file, come out from under the new one",
       [&](ino_t own, ino_t live) { return "app.exe.quillet-" + hex(live) + "-" + hex(own); }, kRemoved, {}},
      {"the old file, to be kept",
       [&](ino_t own, ino_t live) { return "app.exe.quillet-" + hex(live) + "-" + hex(own) + "-keep"; }, kBackup, {}},
      {"a name that claims another inode",
       [&](ino_t own, ino_t) { return "app.exe.quillet-" + hex(own + 1) + "-7"; }, kStays, {}},
      {"an old file, the path naming another file than the new one",
       [&](ino_t own, ino_t live) { return "app.exe.quillet-" + hex(live + 1 != own ? live + 1 : live + 2) + "-" + hex(own); },
       kStays, {}},
      {"locked by an insertion under way", [&](ino_t own, ino_t) { return "app.exe.quillet-" + hex(own) + "-7"; },
       kStays,
       [](const TempDir&, const std::string& path) {
         const int fd = ::open(path.c_str(), O_RDONLY);  // left open: the lock lasts the test
         ASSERT_EQ(::flock(fd, LOCK_EX), 0);
       }},
      {"with a second link", [&](ino_t own, ino_t) { return "app.exe.quillet-" + hex(own) + "-7"; }, kStays,
       [](const TempDir& dir, const std::string& path) {
         ASSERT_EQ(::link(path.c_str(), dir.File("second").c_str()), 0);
       }},
      {"leading zeros", [&](ino_t own, ino_t) { return "app.exe.quillet-0" + hex(own) + "-7"; }, kStays, {}},
      {"upper case", [&](ino_t own, ino_t) { return "app.exe.quillet-" + hex(own) + "-7-KEEP"; }, kStays, {}},
      {"another file's", [&](ino_t own, ino_t) { return "app.ex.quillet-" + hex(own) + "-7"; }, kStays, {}},
      {"no old inode", [&](ino_t own, ino_t) { return "app.exe.quillet-" + hex(own); }, kStays, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string target = dir.Write("app.exe", {1, 2, 3});
    struct stat live {};
    ASSERT_EQ(::stat(target.c_str(), &live), 0);
    const std::string made = dir.Write("made", {4, 5, 6});
    const std::string path = dir.File(c.name(InodeOf(made), live.st_ino));
    ASSERT_EQ(::rename(made.c_str(), path.c_str()), 0);
    if (c.also) c.also(dir, path);
    const std::vector<std::string> before = Names(dir.path());

    const std::string note = ClearLeftovers(target, live, target);
    EXPECT_EQ(::access(path.c_str(), F_OK) == 0, c.fate == kStays);
    EXPECT_EQ(note.empty(), c.fate == kStays) << note;
    if (c.fate == kBackup) { EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), (std::vector<uint8_t>{4, 5, 6})); }
    if (c.fate == kStays) { EXPECT_EQ(Names(dir.path()), before); }
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
  }
  // A symbolic link under a name that would prove a file (its target's) ours is not followed.
  TempDir dir;
  const std::string target = dir.Write("app.exe", {1, 2, 3});
  const std::string made = dir.Write("made", {4});
  struct stat live {};
  ASSERT_EQ(::stat(target.c_str(), &live), 0);
  const std::string link = dir.File("app.exe.quillet-" + hex(InodeOf(made)) + "-7");
  ASSERT_EQ(::symlink("made", link.c_str()), 0);
  EXPECT_EQ(ClearLeftovers(target, live, target), "");
  EXPECT_EQ(InodeOf(link) != 0, true);
  EXPECT_EQ(ReadFileBytes(made), std::vector<uint8_t>{4});
}

// Without unnamed files, without the exchange of names, or without both, an
// insertion gives the same file and the same backup, and leaves nothing else.
TEST(Insertion, FileSystemsWithoutUnnamedFilesOrExchangeGiveTheSameResult) {
  TempDir reference;
  Loaded ref(reference, ThreeSectionSpec());
  ASSERT_EQ(ref.Insert("mobu", "1000").outcome, InsertionResult::kAdded);
  const std::vector<uint8_t> expected = ReadFileBytes(ref.path);
  for (bool unnamed : {true, false}) {
    for (bool exchange : {true, false}) {
      for (bool backup : {false, true}) {
        SCOPED_TRACE(std::string(unnamed ? "unnamed files" : "no unnamed files") +
                     (exchange ? ", exchange" : ", no exchange") + (backup ? ", with a backup" : ""));
        const Seams seams({{}, !unnamed, !exchange});
        TempDir dir;
        Loaded img(dir, ThreeSectionSpec());
        const InsertionResult r = img.Insert("mobu", "1000", backup);
        ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
        EXPECT_EQ(r.message, "已增加区段。");
        EXPECT_EQ(ReadFileBytes(img.path), expected);
        const std::vector<std::string> afterwards =
            backup ? std::vector<std::string>{"app.bak", "app.exe"} : std::vector<std::string>{"app.exe"};
        EXPECT_EQ(Names(dir.path()), afterwards);
        if (backup) { EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), img.original); }
        struct stat st {};
        ASSERT_EQ(::stat(img.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
      }
    }
  }
}

// An insertion only ever replaces the file it read: a file put in its place,
// or changed in place, after the load is left as it is, with no backup made,
// and the result asks for a reload.
TEST(InsertionStale, AFileReplacedOrChangedAfterTheLoadIsNeverReplaced) {
  const struct {
    const char* what;
    void (*change)(const TempDir& dir, const std::string& path);
  } cases[] = {
      {"another file renamed over it",
       [](const TempDir& dir, const std::string& path) {
         ASSERT_EQ(::rename(dir.Write("other.exe", BuildPe(ImportExportSpec())).c_str(), path.c_str()), 0);
       }},
      {"removed", [](const TempDir&, const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }},
      {"rewritten in place",
       [](const TempDir&, const std::string& path) {
         FILE* f = std::fopen(path.c_str(), "r+b");
         ASSERT_NE(f, nullptr);
         std::fseek(f, 0, SEEK_END);
         std::fputc('x', f);
         std::fclose(f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Loaded l(dir, ThreeSectionSpec());
    c.change(dir, l.path);
    const std::vector<uint8_t> now = ::access(l.path.c_str(), F_OK) == 0 ? ReadFileBytes(l.path) : std::vector<uint8_t>{};
    const std::vector<std::string> names = Names(dir.path());
    for (bool backup : {false, true}) {
      const InsertionResult r = l.Insert("new", "1000", backup);
      EXPECT_EQ(r.outcome, InsertionResult::kRefused);
      EXPECT_TRUE(r.fileChanged);
      EXPECT_NE(r.message.find("文件在载入后已被改动或替换"), std::string::npos) << r.message;
      EXPECT_EQ(Names(dir.path()), names) << "nothing new in the directory, no backup";
      if (!now.empty()) {
        EXPECT_EQ(ReadFileBytes(l.path), now);
      }
    }
  }
}

// Extended attributes go with the file into its new version.
TEST(Insertion, ExtendedAttributesAreKept) {
  TempDir dir;
  Loaded l(dir, ThreeSectionSpec());
  if (::setxattr(l.path.c_str(), "user.origin", "mail", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  l.Load();
  const InsertionResult r = l.Insert("new", "1000", true);
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  char value[16] = {};
  EXPECT_EQ(::getxattr(l.path.c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "mail");
  EXPECT_EQ(r.message, "已增加区段。");
}

// While one insertion holds the file, another is refused and changes nothing.
TEST(InsertionStale, ASecondInsertionAtOnceIsRefused) {
  TempDir dir;
  Loaded l(dir, ThreeSectionSpec());
  const int other = ::open(l.path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);  // as the other insertion holds it
  const InsertionResult r = l.Insert("new", "1000", true);
  EXPECT_EQ(r.outcome, InsertionResult::kRefused);
  EXPECT_FALSE(r.fileChanged);
  EXPECT_NE(r.message.find("另一个程序正在修改这个文件"), std::string::npos) << r.message;
  EXPECT_EQ(ReadFileBytes(l.path), l.original);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"app.exe"});
  ::close(other);
  EXPECT_EQ(l.Insert("new", "1000").outcome, InsertionResult::kAdded) << "once the other is done";
}

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A file whose headers end 16 (PE32) or 8 (PE64) bytes after its section
// table, as a linker leaves one with SizeOfHeaders 0x200, its raw data right
// after: .text, .rdata holding a debug directory of three entries (data by RVA
// and file offset, data by file offset alone, no data), .data whose pointer
// the loader rounds down (0x601 read from 0x600), then a COFF symbol table
// and its string table. CheckSum is set.
struct NoSlotFile {
  explicit NoSlotFile(int form) {
    nt = form == PE_64 ? 0x78 : 0x80;
    opt = nt + 24;
    slot = opt + (form == PE_64 ? 240 : 224) + 3 * 40;
    spec.kind = form;
    spec.e_lfanew = static_cast<uint32_t>(nt);
    spec.sizeOfHeaders = 0x200;
    spec.checkSum = 0x1234;
    const auto pattern = [](size_t n, uint8_t seed) {
      std::vector<uint8_t> d(n);
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(seed + i * 7);
      return d;
    };
    spec.sections = {{".text", 0x1000, 0x200, 0x200, 0x200, 0x60000020, pattern(0x200, 1)},
                     {".rdata", 0x2000, 0x200, 0x400, 0x200, 0x40000040, pattern(0x200, 2)},
                     {".data", 0x3000, 0x1FF, 0x601, 0x1FF, 0xC0000040, pattern(0x1FF, 3)}};
    spec.directories[6] = {0x2100, 3 * 28};
    spec.fileSize = 0x800 + 2 * 18 + 9;
    const uint64_t ntAt = nt;
    spec.patch = [ntAt](std::vector<uint8_t>& b) {
      const auto entry = [&b](uint64_t at, uint32_t rva, uint32_t pointer) {
        std::memset(b.data() + at, 0, 28);
        Put32(b, at + 12, 2);     // Type
        Put32(b, at + 16, 0x20);  // SizeOfData
        Put32(b, at + 20, rva);
        Put32(b, at + 24, pointer);
      };
      entry(0x500, 0x2180, 0x480);  // RVA 0x2100 in .rdata
      entry(0x51C, 0, 0x700);
      entry(0x538, 0, 0);
      Put32(b, ntAt + 4 + 8, 0x800);  // PointerToSymbolTable
      Put32(b, ntAt + 4 + 12, 2);
      for (int i = 0; i < 36; ++i) b[0x800 + i] = static_cast<uint8_t>(0x40 + i);
      Put32(b, 0x800 + 36, 9);
      std::memcpy(b.data() + 0x800 + 40, "mai", 4);
    };
  }
  uint64_t nt, opt, slot;
  PeSpec spec;
};

}  // namespace

// With no room for one more section header, the headers grow by one
// FileAlignment and everything after them moves up as far: every file pointer
// into the moved bytes follows, no RVA changes, and the image read through
// RVAs is what it was.
TEST(InsertionNoSlot, RawDataMovesUpOneFileAlignment) {
  for (int kind : {PE_32, PE_64}) {
    SCOPED_TRACE(kind);
    const NoSlotFile f(kind);
    TempDir dir;
    Loaded img(dir, f.spec);
    ASSERT_GT(f.slot + 40, 0x200u);
    ASSERT_EQ(img.parser.GetSectionCount(), 3);
    const InsertionResult r = img.Insert("mobu", "1000", true);
    ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
    EXPECT_EQ(r.message, "已增加区段。文件头中原无空位，已增大 0x00000200 字节，其后的数据随之后移。");
    EXPECT_EQ(ReadFileBytes(r.backupPath), img.original);
    const std::vector<uint8_t> after = ReadFileBytes(img.path);

    // The old file with 0x200 zero bytes after its headers and the new
    // section's at its end; then exactly these fields changed.
    std::vector<uint8_t> expected(img.original.begin(), img.original.begin() + 0x200);
    expected.resize(0x400, 0);
    expected.insert(expected.end(), img.original.begin() + 0x200, img.original.end());
    const uint64_t end = expected.size();
    EXPECT_EQ(end, 0xA2Du);
    expected.resize(0x1C00, 0);  // the symbol table ends at 0xA2D: the new raw data at 0xC00
    const IMAGE_SECTION_HEADER h = HeaderAt(after, f.slot);
    EXPECT_EQ(h.VirtualAddress, 0x4000u);
    EXPECT_EQ(h.PointerToRawData, 0xC00u);
    PutBytes(expected, f.slot, &h, sizeof h);
    Put16(expected, f.nt + 6, 4);           // NumberOfSections
    Put32(expected, f.opt + 56, 0x5000);    // SizeOfImage
    Put32(expected, f.opt + 60, 0x400);     // SizeOfHeaders
    Put32(expected, f.nt + 4 + 8, 0xA00);   // PointerToSymbolTable
    const uint64_t table = f.slot - 3 * 40;
    Put32(expected, table + 20, 0x400);       // the sections' PointerToRawData
    Put32(expected, table + 40 + 20, 0x600);
    Put32(expected, table + 80 + 20, 0x801);  // still read from a multiple of 0x200
    Put32(expected, 0x700 + 24, 0x680);       // the debug entries' PointerToRawData (now at 0x700 on)
    Put32(expected, 0x71C + 24, 0x900);
    Put32(expected, f.opt + 64, ChecksumOf(after, f.opt + 64));
    ASSERT_EQ(after.size(), expected.size());
    const auto differ = std::mismatch(after.begin(), after.end(), expected.begin()).first - after.begin();
    EXPECT_EQ(differ, static_cast<std::ptrdiff_t>(after.size())) << "first difference at 0x" << std::hex << differ;
    EXPECT_NE(Get32(after, f.opt + 64), 0u);

    // Through RVAs, the headers' fields aside, the image is unchanged but for
    // the debug entries' file pointers.
    CPeParser old;
    old.Attach(kind, img.original.data(), img.original.size());
    img.Load();
    ASSERT_EQ(img.parser.GetSectionCount(), 4);
    for (uint32_t rva = 0x1000; rva < 0x4000; rva += 4) {
      if (rva == 0x2118 || rva == 0x2134) continue;
      const auto was = old.ValueAtRva<uint32_t>(rva);
      const auto now = img.parser.ValueAtRva<uint32_t>(rva);
      ASSERT_EQ(was, now) << std::hex << rva;
    }
    EXPECT_EQ(img.parser.RvaToOffset(0x2100), 0x700u);
    EXPECT_EQ(img.parser.RvaToOffset(0x4010), 0xC10u);
    EXPECT_EQ(img.parser.ValueAtRva<uint8_t>(0x3000), img.original[0x600]);  // read from 0x800 now
  }
}

// Refused with the true reason, and nothing written, when the headers cannot
// grow by one FileAlignment.
TEST(InsertionNoSlot, RefusedWhereTheHeadersCannotGrow) {
  const auto noSlot = [](std::function<void(PeSpec&)> f) {
    PeSpec s = NoSlotFile(PE_32).spec;
    f(s);
    return s;
  };
  const struct {
    const char* what;
    PeSpec spec;
    const char* message;
  } cases[] = {
      {"grown headers overlap the first section in memory", noSlot([](PeSpec& s) {
         // The table ends 0xFF0: the headers fill 0x1000, which is where .text is mapped.
         s.e_lfanew = 0xE80;
         s.sizeOfHeaders = 0x1000;
         s.patch = {};
         s.directories[6] = {};
         s.fileSize = 0;
         for (SectionSpec& sec : s.sections) sec.pointerToRawData += 0xE00;
       }), "重叠"},
      {"file alignment not a power of two", noSlot([](PeSpec& s) { s.fileAlignment = 0x300; }), "2 的幂"},
      {"file alignment below 0x200", noSlot([](PeSpec& s) { s.fileAlignment = 0x100; }), "2 的幂"},
      {"sections mapped at their file offsets", noSlot([](PeSpec& s) { s.sectionAlignment = 0x200; }), "0x1000"},
      {"raw data starting inside the headers", noSlot([](PeSpec& s) {
         s.sections[0].pointerToRawData = 0x1FF;
         s.sections[0].data.clear();
       }), "文件头内"},
      {"header bytes after the table in use", noSlot([](PeSpec& s) {
         auto base = s.patch;
         s.patch = [base](std::vector<uint8_t>& b) {
           base(b);
           b[0x1F8] = 1;
         };
       }), "不为空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Loaded img(dir, c.spec);
    const InsertionResult r = img.Insert("mobu", "1000", true);
    EXPECT_EQ(r.outcome, InsertionResult::kRefused);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    img.file.Close();
    EXPECT_EQ(ReadFileBytes(img.path), img.original);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"app.exe"});
  }
}
