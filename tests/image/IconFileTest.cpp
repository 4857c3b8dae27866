// Icons, cursors and bitmaps of the resource tree put together as .ico, .cur
// and .bmp files.
#include <gtest/gtest.h>

#include "walk/IconFile.h"
#include "PeBuilder.h"
#include "format/PeParser.h"
#include "walk/ResourceWalk.h"

namespace {

// The byte image of a header struct as it lies in memory, so expected files are built from the
// same structs the code writes.
template <class T>
std::vector<uint8_t> Raw(const T& v) {
  std::vector<uint8_t> b;
  PutBytes(b, 0, &v, sizeof v);
  return b;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Image {
  explicit Image(const PeSpec& spec) : bytes(BuildPe(spec)) {
    parser.Attach(spec.kind, bytes.data(), bytes.size());
    tree = WalkResources(parser);
  }
  // FindResource returns an optional. value() throws when the path is absent, which fails the
  // test. A path that stops at a type or name still reaches a leaf, as "GROUP_ICON" does below.
  size_t Leaf(std::string_view path) const { return FindResource(tree, path).value(); }
  std::vector<uint8_t> bytes;
  CPeParser parser;
  ResourceTree tree;
};

// The two language versions of icon 1 differ only in their last argument, so the output shows
// which one was taken.
const std::vector<uint8_t> kIcon1En = IconDib(16, 32, 64, 0x11);
const std::vector<uint8_t> kIcon1Zh = IconDib(16, 32, 64, 0x22);
const std::vector<uint8_t> kIcon2 = IconDib(32, 4, 96, 0x33);
// A cursor resource begins with its hotspot as two little-endian 16-bit values (x 3, y 4) before
// the image.
const std::vector<uint8_t> kCursor = Concat({{3, 0, 4, 0}, IconDib(32, 1, 40, 0x44)});

// Group icon 100 (Chinese) names icon 1 (in English and Chinese), icon 2
// (English only) and icon 9 (absent); group cursor 200 names cursor 5.
PeSpec IconSpec(int kind = PE_32) {
  PeSpec spec = ResourceRelocSpec(kind);
  spec.relocSection = -1;
  // GRPICONDIR is reserved, type 1 (icon) and count 3. The byte counts in the entries (0x68, 0x88)
  // do not match the images, and the expected file uses the real sizes.
  std::vector<uint8_t> group = Raw(GRPICONDIR{0, 1, 3});
  for (const GRPICONDIRENTRY& e : {GRPICONDIRENTRY{16, 16, 0, 0, 1, 32, 0x68, 1}, GRPICONDIRENTRY{32, 32, 16, 0, 1, 4, 0x88, 2},
                                   GRPICONDIRENTRY{48, 48, 0, 0, 1, 32, 0x100, 9}})
    group = Concat({group, Raw(e)});
  std::vector<uint8_t> cursorGroup =
      Concat({Raw(GRPICONDIR{0, 2, 1}), Raw(GRPCURSORDIRENTRY{32, 64, 1, 1, uint32_t(kCursor.size()), 5})});
  spec.resources = {
      {{RT_ICON, {}}, {1, {}}, 1033, kIcon1En, 0},
      {{RT_ICON, {}}, {1, {}}, 2052, kIcon1Zh, 0},
      {{RT_ICON, {}}, {2, {}}, 1033, kIcon2, 0},
      {{RT_GROUP_ICON, {}}, {100, {}}, 2052, group, 0},
      {{RT_CURSOR, {}}, {5, {}}, 1033, kCursor, 0},
      {{RT_GROUP_CURSOR, {}}, {200, {}}, 1033, cursorGroup, 0},
  };
  return spec;
}

}  // namespace

// Group 100 is in language 2052. Icon 1 exists in 2052 and is taken in that language, icon 2
// exists only in 1033 and falls back to it, and icon 9 is dropped, so the count goes from 3 to 2.
// Offsets start after the 6-byte header and two 16-byte entries and follow each other.
TEST(IconFile, GroupIconTakesItsLanguageElseAnyAndLeavesOutWhatIsAbsent) {
  for (int kind : {PE_32, PE_64}) {
    Image img(IconSpec(kind));
    const std::vector<uint8_t> ico = GroupIconFile(img.parser, img.tree, img.Leaf("GROUP_ICON/100"));
    const uint32_t first = 6 + 2 * 16;
    const std::vector<uint8_t> expected = Concat({
        Raw(GRPICONDIR{0, 1, 2}),
        Raw(ICONDIRENTRY{16, 16, 0, 0, 1, 32, uint32_t(kIcon1Zh.size()), first}),
        Raw(ICONDIRENTRY{32, 32, 16, 0, 1, 4, uint32_t(kIcon2.size()), first + uint32_t(kIcon1Zh.size())}),
        kIcon1Zh,
        kIcon2,
    });
    EXPECT_EQ(ico, expected);
    // PictureOf gives the same bytes as GroupIconFile, tagged "ico".
    const PictureFile picture = PictureOf(img.parser, img.tree, img.Leaf("GROUP_ICON/100"));
    EXPECT_EQ(picture.extension, "ico");
    EXPECT_EQ(picture.bytes, expected);
  }
}

// In a .cur entry the planes and bit-count fields hold the hotspot, so 3 and 4 move there and the
// image loses its 4-byte prefix. Offset 22 is 6 + 16.
TEST(IconFile, GroupCursorMovesTheHotspotIntoTheEntry) {
  Image img(IconSpec());
  const std::vector<uint8_t> image(kCursor.begin() + 4, kCursor.end());
  const std::vector<uint8_t> expected =
      Concat({Raw(GRPICONDIR{0, 2, 1}), Raw(ICONDIRENTRY{32, 32, 0, 0, 3, 4, uint32_t(image.size()), 22}), image});
  EXPECT_EQ(GroupIconFile(img.parser, img.tree, img.Leaf("GROUP_CURSOR")), expected);
  // Alone, the cursor takes its size and colours from its own header.
  EXPECT_EQ(SingleIconFile(img.parser, img.tree, img.Leaf("CURSOR/5")),
            Concat({Raw(GRPICONDIR{0, 2, 1}), Raw(ICONDIRENTRY{32, 32, 2, 0, 3, 4, uint32_t(image.size()), 22}), image}));

  // The cursor group is listed first here, each path ending in its language, and gets the "cur"
  // extension.
  const auto all = AllGroupIconFiles(img.parser, img.tree);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].path, "GROUP_CURSOR/200/1033");
  EXPECT_EQ(all[0].file.extension, "cur");
  EXPECT_EQ(all[1].path, "GROUP_ICON/100/2052");
  EXPECT_EQ(all[1].file.bytes, GroupIconFile(img.parser, img.tree, img.Leaf("GROUP_ICON")));
}

// Icon 2's entry comes from its own 4-bit header: 32 by 32 with 16 colours (2^4), placed at offset
// 22.
TEST(IconFile, SingleIconTakesItsSizeFromItsHeader) {
  Image img(IconSpec());
  EXPECT_EQ(SingleIconFile(img.parser, img.tree, img.Leaf("ICON/2")),
            Concat({Raw(GRPICONDIR{0, 1, 1}), Raw(ICONDIRENTRY{32, 32, 16, 0, 1, 4, uint32_t(kIcon2.size()), 22}), kIcon2}));

  // A PNG image: its IHDR gives the size; 256 is written as 0.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0,    0,   1,   0,   0,    0,    0,    48,  8, 6, 0, 0,  0};
  // The PNG's IHDR gives width 256 (0,0,1,0 big-endian), written as 0, and height 48. The entry
  // then always says 1 plane and 32 bits.
  PeSpec spec = ResourceRelocSpec();
  spec.relocSection = -1;
  spec.resources = {{{RT_ICON, {}}, {1, {}}, 0, png, 0}, {{RT_MANIFEST, {}}, {1, {}}, 0, png, 0}};
  Image pngImage(spec);
  EXPECT_EQ(SingleIconFile(pngImage.parser, pngImage.tree, pngImage.Leaf("ICON")),
            Concat({Raw(GRPICONDIR{0, 1, 1}), Raw(ICONDIRENTRY{0, 48, 0, 0, 1, 32, uint32_t(png.size()), 22}), png}));
  // Not a picture type.
  EXPECT_TRUE(PictureOf(pngImage.parser, pngImage.tree, pngImage.Leaf("MANIFEST")).bytes.empty());
  // SingleIconFile also gives nothing for a type that is not an icon or cursor.
  EXPECT_TRUE(SingleIconFile(pngImage.parser, pngImage.tree, pngImage.Leaf("MANIFEST")).empty());
}

// The file header is 'BM' (0x4D42) with size 14 + DIB, and bfOffBits is 14 + 40 + palette. A
// biClrUsed of 0 at 8 bits means 256 four-byte entries, a nonzero value such as 3 overrides that,
// 24 bits has no palette, and BI_BITFIELDS adds three 4-byte masks.
TEST(IconFile, BitmapGetsAFileHeaderPointingPastItsPalette) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = h.biHeight = 4;
  h.biPlanes = 1;
  const struct {
    uint16_t bits;
    uint32_t colorsUsed, compression;
    uint32_t offBits;
  } cases[] = {
      {8, 0, 0, 14 + 40 + 256 * 4},
      {4, 3, 0, 14 + 40 + 3 * 4},
      {24, 0, 0, 14 + 40},
      {16, 0, 3, 14 + 40 + 12},  // BI_BITFIELDS: three masks
  };
  for (const auto& c : cases) {
    h.biBitCount = c.bits;
    h.biClrUsed = c.colorsUsed;
    h.biCompression = c.compression;
    std::vector<uint8_t> dib = Raw(h);
    // The 0x5A padding makes the DIB long enough for the largest palette, 1024 bytes, plus pixel
    // data.
    dib.resize(dib.size() + 1024 + 64, 0x5A);
    PeSpec spec = ResourceRelocSpec();
    spec.relocSection = -1;
    spec.resources = {{{RT_BITMAP, {}}, {1, {}}, 0, dib, 0}};
    Image img(spec);
    const PictureFile bmp = PictureOf(img.parser, img.tree, img.Leaf("BITMAP"));
    EXPECT_EQ(bmp.extension, "bmp");
    EXPECT_EQ(bmp.bytes, Concat({Raw(BITMAPFILEHEADER{0x4D42, uint32_t(14 + dib.size()), 0, 0, c.offBits}), dib}));
  }
}

// A group declaring 65,535 entries holds two; a group naming one large icon
// 2,000 times gives a file no larger than the image file (plus its headers).
TEST(IconFile, HostileGroupsStayWithinTheFile) {
  PeSpec spec = ResourceRelocSpec(PE_32, 0x10000);
  spec.relocSection = -1;
  // The header claims 0xFFFF entries but only two follow, both naming icon 1.
  std::vector<uint8_t> overCount = Concat({Raw(GRPICONDIR{0, 1, 0xFFFF}), Raw(GRPICONDIRENTRY{16, 16, 0, 0, 1, 32, 0, 1}),
                                           Raw(GRPICONDIRENTRY{16, 16, 0, 0, 1, 32, 0, 1})});
  std::vector<uint8_t> repeated = Raw(GRPICONDIR{0, 1, 2000});
  // The same 0x2000-byte icon is named 2000 times. Copied each time it would come to about 16 MB,
  // and the bound below rules that out.
  for (int i = 0; i < 2000; ++i) repeated = Concat({repeated, Raw(GRPICONDIRENTRY{16, 16, 0, 0, 1, 32, 0, 1})});
  spec.resources = {
      {{RT_ICON, {}}, {1, {}}, 0, IconDib(16, 32, 0x2000, 0x77), 0},
      {{RT_GROUP_ICON, {}}, {1, {}}, 0, overCount, 0},
      {{RT_GROUP_ICON, {}}, {2, {}}, 0, repeated, 0},
  };
  Image img(spec);
  const std::vector<uint8_t> two = GroupIconFile(img.parser, img.tree, img.Leaf("GROUP_ICON/1"));
  ASSERT_GE(two.size(), 6u);
  // Byte 4 is the low byte of the count: the file counts only the two entries actually present.
  EXPECT_EQ(two[4], 2);
  const std::vector<uint8_t> many = GroupIconFile(img.parser, img.tree, img.Leaf("GROUP_ICON/2"));
  EXPECT_LE(many.size(), img.bytes.size() + 6 + 2000 * 16);
  EXPECT_GT(many.size(), 0u);
  size_t all = 0;
  for (const auto& g : AllGroupIconFiles(img.parser, img.tree)) all += g.file.bytes.size();
  // The two groups together stay within the image size, two 6-byte headers and 2002 entries of 16
  // bytes.
  EXPECT_LE(all, img.bytes.size() + 2 * 6 + 2002 * 16);
}
