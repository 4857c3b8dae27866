// Section insertion: the header edit and the whole sequence on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "PeBuilder.h"
#include "PeFile.h"
#include "PeParser.h"
#include "SectionInsertion.h"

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
    parser.Attach(file.m_nKind, file.m_pBase, file.m_dwSize);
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

constexpr uint64_t kSlot = 0x80 + 248 + 3 * 40;  // after the three headers of ThreeSectionSpec
constexpr uint64_t kNumberOfSections = 0x80 + 4 + 2;
constexpr uint64_t kSizeOfImage = 0x80 + 24 + 56;

}  // namespace

TEST(Insertion, TheExampleAddsMobu) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec());
  const InsertionResult r = img.Insert("mobu", "1000", true);
  ASSERT_EQ(r.outcome, InsertionResult::kAdded) << r.message;
  EXPECT_EQ(r.backupPath, dir.File("app.bak"));
  EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), img.original);

  const std::vector<uint8_t> after = ReadFileBytes(img.path);
  ASSERT_EQ(after.size(), 0x1A00u);
  const IMAGE_SECTION_HEADER h = HeaderAt(after, kSlot);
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
  PutBytes(expected, kSlot, &h, sizeof h);
  Put16(expected, kNumberOfSections, 4);
  Put32(expected, kSizeOfImage, 0x5000);
  EXPECT_EQ(after, expected);

  img.Load();
  EXPECT_EQ(img.parser.GetSectionCount(), 4);
  EXPECT_EQ(img.parser.RvaToFoa(0x4010), 0xA10u);
  EXPECT_EQ(img.parser.GetSectionName(), "mobu");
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
    EXPECT_FALSE(::access(dir.File("app.bak").c_str(), F_OK) == 0);  // no backup unless asked
  }
}

TEST(Insertion, HeaderEditRefreshesTranslation) {
  std::vector<uint8_t> b = BuildPe(ThreeSectionSpec());
  CPeParser p;
  p.Attach(PE_32, b.data(), b.size());
  EXPECT_EQ(p.RvaToFoa(0x4800), 0u);
  EXPECT_EQ(p.AddSection("mobu", 0x1000, b.size()), 0x1000u);
  EXPECT_EQ(p.RvaToFoa(0x4800), 0x1200u);
  EXPECT_EQ(p.GetSectionName(), "mobu");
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

TEST(Insertion, Pe64IsBackedUpAndLeftAlone) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec(PE_64));
  const InsertionResult r = img.Insert("mobu", "1000", true);
  EXPECT_EQ(r.outcome, InsertionResult::kNothingInserted);
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ(ReadFileBytes(img.path), img.original);
  EXPECT_EQ(ReadFileBytes(dir.File("app.bak")), img.original);
}

// Every refusal names its reason and leaves the file as it was.
TEST(Insertion, RefusalsWriteNothing) {
  const auto three = [](std::function<void(PeSpec&)> f) {
    PeSpec s = ThreeSectionSpec();
    f(s);
    return s;
  };
  const struct {
    const char* what;
    PeSpec spec;
    const char* name;
    const char* size;
    const char* message;  // a part of the message
  } cases[] = {
      {"overlay", three([](PeSpec& s) { s.fileSize = 0xB00; }), "mobu", "1000", "附加数据"},
      {"last entry not last in the file", three([](PeSpec& s) { std::swap(s.sections[1].pointerToRawData, s.sections[2].pointerToRawData); }),
       "mobu", "1000", "不在文件末尾"},
      {"last entry without raw data", three([](PeSpec& s) { s.sections[2].pointerToRawData = 0; s.fileSize = 0xA00; }),
       "mobu", "1000", "PointerToRawData"},
      {"raw data past the end of the file", three([](PeSpec& s) { s.sections[2].sizeOfRawData = 0x400; s.fileSize = 0xA00; }),
       "mobu", "1000", "超出文件末尾"},
      {"slot beyond SizeOfHeaders", three([](PeSpec& s) { s.sizeOfHeaders = 0x200; }), "mobu", "1000", "SizeOfHeaders"},
      {"slot not empty", three([](PeSpec& s) { s.patch = [](auto& b) { b[kSlot + 39] = 1; }; }), "mobu", "1000", "不为空"},
      {"slot over raw data", three([](PeSpec& s) { s.sections[0].pointerToRawData = 0x200; }), "mobu", "1000", ".text"},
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
    EXPECT_FALSE(::access(dir.File("app.bak").c_str(), F_OK) == 0);  // no backup either
  }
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

TEST(Insertion, FailedBackupStopsEverything) {
  TempDir dir;
  Loaded img(dir, ThreeSectionSpec());
  ASSERT_EQ(::mkdir(dir.File("app.bak").c_str(), 0700), 0);  // the backup cannot replace a directory
  const InsertionResult r = img.Insert("mobu", "1000", true);
  EXPECT_EQ(r.outcome, InsertionResult::kRefused);
  EXPECT_NE(r.message.find("app.bak"), std::string::npos) << r.message;
  img.file.Close();
  EXPECT_EQ(ReadFileBytes(img.path), img.original);
}
