// The structure named under the hex view's cursor, at every kind of place of
// a built image and of hostile ones.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "WalkImage.h"
#include "text/FileLayout.h"

namespace {

using A = FilePlace::Area;

struct Expect {
  uint64_t offset;
  A area;
  int index;
  uint64_t start;
  int directory;
};

void CheckPlaces(const FileLayout& layout, std::initializer_list<Expect> cases) {
  for (const Expect& e : cases) {
    const FilePlace p = layout.At(e.offset);
    EXPECT_EQ(p.area, e.area) << std::hex << e.offset;
    EXPECT_EQ(p.index, e.index) << std::hex << e.offset;
    EXPECT_EQ(p.start, e.start) << std::hex << e.offset;
    EXPECT_EQ(p.directory, e.directory) << std::hex << e.offset;
  }
}

}  // namespace

TEST(FileLayout, EveryKindOfPlaceOfAnImage) {
  // PE32: NT headers at 0x80, optional header at 0x98, data directory at 0xF8,
  // section table at 0x178 (three entries), SizeOfHeaders 0x400, raw data of
  // .text/.rdata/.data at 0x400/0x600/0x800, imports at 0x600 (0x28 bytes),
  // exports at 0x800 (0x60), and an overlay of 0x100 bytes.
  PeSpec spec = ImportExportSpec();
  spec.fileSize = 0xB00;
  WalkImage img(spec);
  const FileLayout layout(img.parser);
  CheckPlaces(layout, {
                          {0x0, A::kDosHeader, -1, 0, -1},
                          {0x3F, A::kDosHeader, -1, 0, -1},
                          {0x40, A::kDosStub, -1, 0x40, -1},
                          {0x80, A::kNtHeaders, -1, 0x80, -1},
                          {0x97, A::kNtHeaders, -1, 0x80, -1},
                          {0x98, A::kOptionalHeader, -1, 0x98, -1},
                          {0xF8, A::kDataDirectory, 0, 0xF8, -1},
                          {0x107, A::kDataDirectory, 1, 0x100, -1},
                          {0x178, A::kSectionTable, 0, 0x178, -1},
                          {0x1C7, A::kSectionTable, 1, 0x1A0, -1},
                          {0x1F0, A::kHeaders, -1, 0, -1},
                          {0x3FF, A::kHeaders, -1, 0, -1},
                          {0x400, A::kSection, 0, 0x400, -1},
                          {0x600, A::kSection, 1, 0x600, 1},
                          {0x627, A::kSection, 1, 0x600, 1},
                          {0x628, A::kSection, 1, 0x600, -1},
                          {0x85F, A::kSection, 2, 0x800, 0},
                          {0x9FF, A::kSection, 2, 0x800, -1},
                          {0xA00, A::kOverlay, -1, 0xA00, -1},
                          {0xAFF, A::kOverlay, -1, 0xA00, -1},
                          {0xB00, A::kPastEnd, -1, 0, -1},
                          {UINT64_MAX, A::kPastEnd, -1, 0, -1},
                      });
  EXPECT_EQ(layout.Text(0x0), "DOS 头");
  EXPECT_EQ(layout.Text(0x80), "NT 头");
  EXPECT_EQ(layout.Text(0x1A0), "区段表 [1] .rdata");
  EXPECT_EQ(layout.Text(0x100), "数据目录 [1] 导入表");
  EXPECT_EQ(layout.Text(0x410), "区段 .text + 00000010");
  EXPECT_EQ(layout.Text(0x604), "区段 .rdata + 00000004 · 导入表 00000600–00000628");
  EXPECT_EQ(layout.Text(0xA10), "附加数据 + 00000010");
  EXPECT_EQ(layout.Text(0xB00), "");
}

TEST(FileLayout, HostileOverlapsTakeTheFirstOrMostSpecific) {
  PeSpec spec = ThreeSectionSpec();
  spec.fileSize = 0xB00;
  spec.sections[1].pointerToRawData = 0x400;  // .rdata over .text
  spec.directories[1] = {0x1000, 0x100};      // import over all of .text's first 0x100 bytes
  spec.directories[3] = {0x1010, 0x8};        // the exception table inside it
  spec.directories[4] = {0xA00, 0x20};        // the certificate table: a file offset
  WalkImage img(spec);
  const FileLayout layout(img.parser);
  CheckPlaces(layout, {
                          {0x450, A::kSection, 0, 0x400, 1},
                          {0x410, A::kSection, 0, 0x400, 3},
                          {0x700, A::kOutside, -1, 0, -1},  // .rdata moved away: in no section
                          {0xA10, A::kOverlay, -1, 0xA00, 4},
                      });
  EXPECT_EQ(layout.Text(0x410), "区段 .text + 00000010 · 异常表 00000410–00000418");

  // The section table over entries 8..15 of the data directory: the table,
  // which the loader reads there, names those bytes.
  spec = ThreeSectionSpec();
  spec.sizeOfOptionalHeader = 0xA0;
  WalkImage over(spec);
  const FileLayout overLayout(over.parser);
  EXPECT_EQ(overLayout.At(0x130).area, A::kDataDirectory);
  EXPECT_EQ(overLayout.At(0x130).index, 7);
  EXPECT_EQ(overLayout.At(0x138).area, A::kSectionTable);
  EXPECT_EQ(overLayout.At(0x138).index, 0);
}

TEST(FileLayout, HeadersOutsideTheFileAndOtherKinds) {
  // e_lfanew far past the end and a section count of 65,535: nothing is read
  // from there (the sanitizers watch), the DOS stub runs up to it.
  PeSpec spec = ThreeSectionSpec();
  spec.patch = [](std::vector<uint8_t>& b) { b[0x3C] = 0xF0, b[0x3D] = 0xFF, b[0x3E] = 0xFF, b[0x3F] = 0x7F; };
  WalkImage far(spec);
  const FileLayout farLayout(far.parser);
  for (uint64_t off = 0; off < far.bytes.size(); off += 0x40) EXPECT_FALSE(farLayout.Text(off).empty());
  EXPECT_EQ(farLayout.At(0x40).area, A::kDosStub);

  spec = ThreeSectionSpec();
  spec.numberOfSections = 0xFFFF;
  WalkImage many(spec);
  const FileLayout manyLayout(many.parser);
  // The count says the table goes on over the raw data, up to the end of the file.
  EXPECT_EQ(manyLayout.At(0x1F0).index, 3);
  EXPECT_EQ(manyLayout.At(0x400).area, A::kSectionTable);
  EXPECT_EQ(manyLayout.At(0x9FF).index, 54);

  // A file that is no image: the bytes are the file, nothing more.
  std::vector<uint8_t> text(100, 'a');
  CPeParser parser;
  parser.Attach(PE_NOT_EXECUTABLE, text.data(), text.size());
  const FileLayout plain(parser);
  EXPECT_EQ(plain.Text(0), "文件");
  EXPECT_EQ(plain.At(100).area, A::kPastEnd);
  // No file at all.
  EXPECT_EQ(FileLayout().At(0).area, A::kPastEnd);
}
