// The version record and the manifest text of resources.
#include <gtest/gtest.h>

#include "walk/ManifestText.h"
#include "PeBuilder.h"
#include "format/PeParser.h"
#include "walk/ResourceWalk.h"
#include "text/TableText.h"
#include "text/VersionInfoText.h"
#include "walk/VersionInfo.h"

namespace {

// Two string tables, English (Unicode) and Chinese (GBK), and their translations.
VersionSpec TwoLanguages() {
  VersionSpec v;
  // The two halves read as 6.1.7601.262, one 16-bit part per half word, high first: 0x1DB1 is 7601
  // and 0x0106 is 262.
  v.fileVersionMS = 0x00060001;
  v.fileVersionLS = 0x1DB10106;
  v.fileFlags = 0x0A;
  v.fileType = 2;
  v.tables = {
      {u"040904B0",
       {{u"CompanyName", u"Quillet, Ltd. | Tools"},
        {u"FileDescription", u"Viewer"},
        {u"FileVersion", u"6.1.7601.262"},
        {u"Empty", u""}}},
      {u"080403A8", {{u"CompanyName", u"奎勒公司"}, {u"ProductName", u"查看工具 \U0001F50D"}}},
  };
  // Each translation holds the language in its low word and the code page in its high one:
  // 0x04B00409 is language 0409 with code page 04B0, printed as 040904B0.
  v.translations = {0x04B00409, 0x03A80804};
  return v;
}

}  // namespace

TEST(VersionInfo, FixedInfoStringTablesAndTranslationsFromTheResource) {
  for (int kind : {PE_32, PE_64}) {
    PeSpec spec = ResourceRelocSpec(kind);
    spec.resources = {{{RT_VERSION, {}}, {1, {}}, 1033, BuildVersionInfo(TwoLanguages()), 1200}};
    std::vector<uint8_t> bytes = BuildPe(spec);
    CPeParser p;
    p.Attach(kind, bytes.data(), bytes.size());
    const ResourceTree tree = WalkResources(p);
    const auto leaf = FindResource(tree, "VERSION");
    ASSERT_TRUE(leaf);
    const VersionInfo info = VersionInfoOf(p, tree.nodes[*leaf].data);
    ASSERT_TRUE(info.present);
    ASSERT_TRUE(info.fixed);
    // Unary plus makes a copy of the field, so EXPECT_EQ, which takes its arguments by reference,
    // does not bind to the struct member.
    EXPECT_EQ(+info.fixed->dwSignature, VS_FFI_SIGNATURE);
    ASSERT_EQ(info.tables.size(), 2u);
    EXPECT_EQ(info.tables[0].key, "040904B0");
    ASSERT_EQ(info.tables[0].strings.size(), 4u);
    EXPECT_EQ(info.tables[0].strings[0].value, "Quillet, Ltd. | Tools");
    EXPECT_EQ(info.tables[0].strings[3].value, "");
    EXPECT_EQ(info.tables[1].key, "080403A8");
    EXPECT_EQ(info.tables[1].strings[0].value, "奎勒公司");
    EXPECT_EQ(info.tables[1].strings[1].value, "查看工具 \U0001F50D");
    EXPECT_EQ(info.translations, (std::vector<uint32_t>{0x04B00409, 0x03A80804}));

    // Fields are name,value pairs ended by '|', with ',' and '|' inside values escaped by a
    // backslash; dwFileFlags 0x0A names its two set bits, 0x02 PRERELEASE and 0x08 PRIVATEBUILD.
    EXPECT_EQ(VersionInfoText(info),
              "dwSignature,FEEF04BD|dwStrucVersion,00010000|dwFileVersion,6.1.7601.262|dwProductVersion,1.2.3.4|"
              "dwFileFlagsMask,0000003F|dwFileFlags,0000000A VS_FF_PRERELEASE VS_FF_PRIVATEBUILD|"
              "dwFileOS,00040004 VOS_NT_WINDOWS32|dwFileType,00000002 VFT_DLL|dwFileSubtype,00000000|"
              "dwFileDate,00000000|"
              "StringFileInfo,040904B0|CompanyName,Quillet\\, Ltd. \\| Tools|FileDescription,Viewer|"
              "FileVersion,6.1.7601.262|Empty,|"
              "StringFileInfo,080403A8|CompanyName,奎勒公司|ProductName,查看工具 \U0001F50D|"
              "Translation,040904B0 080403A8|");
  }
}

TEST(VersionInfo, FieldNames) {
  // The high and low words are named apart and joined with '_': 0x00040004 is NT and WINDOWS32, a
  // zero high word leaves an empty part, and an unknown word gives an empty text.
  EXPECT_EQ(FileOsText(0x00040004), "VOS_NT_WINDOWS32");
  EXPECT_EQ(FileOsText(0x00000004), "VOS__WINDOWS32");
  EXPECT_EQ(FileOsText(0x00010001), "VOS_DOS_WINDOWS16");
  EXPECT_EQ(FileOsText(0x00040000), "VOS_NT");
  EXPECT_EQ(FileOsText(0x00090000), "");
  EXPECT_EQ(FileTypeText(7), "VFT_STATIC_LIB");
  EXPECT_EQ(FileTypeText(6), "");
  // Subtype names depend on the file type: 1 under type 3 is a printer driver, 3 under type 4 a
  // TrueType font; type 1 has none.
  EXPECT_EQ(FileSubtypeText(3, 1), "VFT2_DRV_PRINTER");
  EXPECT_EQ(FileSubtypeText(4, 3), "VFT2_FONT_TRUETYPE");
  EXPECT_EQ(FileSubtypeText(1, 3), "");
  EXPECT_EQ(FileFlagsText(0x3F), "VS_FF_DEBUG VS_FF_PRERELEASE VS_FF_PATCHED VS_FF_PRIVATEBUILD VS_FF_INFOINFERRED "
                                 "VS_FF_SPECIALBUILD");
  EXPECT_EQ(VersionNumberText(0xFFFF0000, 0x0001FFFF), "65535.0.1.65535");
}

// The record cut at every length reads what lies before the cut, and never
// past it (the sanitizers see each cut as its own allocation).
TEST(VersionInfo, CutAtEveryLengthReadsOnlyWhatIsThere) {
  const std::vector<uint8_t> whole = BuildVersionInfo(TwoLanguages());
  size_t lastStrings = 0;
  // Tries every prefix length from empty to whole; the string count must never drop as the cut
  // grows, and the whole record yields 4 + 2 = 6 strings.
  for (size_t n = 0; n <= whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    const VersionInfo info = ParseVersionInfo(cut);
    size_t strings = 0;
    for (const auto& t : info.tables) strings += t.strings.size();
    EXPECT_GE(strings, lastStrings) << n;  // a longer cut never shows less
    lastStrings = strings;
    (void)VersionInfoText(info);
  }
  EXPECT_EQ(lastStrings, 6u);
}

TEST(VersionInfo, MalformedBlocksEndTheirListInsteadOfLooping) {
  VersionSpec v = TwoLanguages();
  v.withFixedInfo = false;
  std::vector<uint8_t> b = BuildVersionInfo(v);
  EXPECT_FALSE(ParseVersionInfo(b).fixed);

  // The first string of the first table gets length 0: that table ends there,
  // the next table is still read.
  const std::u16string key = u"CompanyName";
  const auto at = std::search(b.begin(), b.end(), reinterpret_cast<const uint8_t*>(key.data()),
                              reinterpret_cast<const uint8_t*>(key.data() + key.size()));
  ASSERT_NE(at, b.end());
  // A version block starts with three 16-bit words, wLength, wValueLength and wType, before its
  // key, so the block begins 6 bytes before the key.
  const size_t block = static_cast<size_t>(at - b.begin()) - 6;
  std::vector<uint8_t> zero = b;
  // A zero wLength ends that table's string list instead of looping on one block.
  Put16(zero, block, 0);
  VersionInfo info = ParseVersionInfo(zero);
  ASSERT_EQ(info.tables.size(), 2u);
  EXPECT_TRUE(info.tables[0].strings.empty());
  EXPECT_EQ(info.tables[1].strings.size(), 2u);

  // A string claiming more than its table holds is cut at the table's end.
  std::vector<uint8_t> longer = b;
  // Both lengths claim 0xFFF0 bytes; the string is kept but cut at its table's end.
  Put16(longer, block, 0xFFF0);
  Put16(longer, block + 2, 0xFFF0);
  info = ParseVersionInfo(longer);
  ASSERT_EQ(info.tables.size(), 2u);
  EXPECT_EQ(info.tables[0].strings.size(), 1u);

  // Not a version record at all.
  Put16(b, 6, 'X');
  EXPECT_FALSE(ParseVersionInfo(b).present);
  EXPECT_FALSE(ParseVersionInfo({}).present);
}

// Drops a UTF-8 or UTF-16LE byte-order mark, stops at the first NUL character and turns UTF-16
// into UTF-8; each invalid byte becomes U+FFFD, so the overlong C0 AF, the surrogate ED A0 80 and
// FF give six replacements.
TEST(ManifestText, EncodingsMarksAndBadBytes) {
  using namespace std::literals;
  const auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const struct {
    std::vector<uint8_t> data;
    std::string text;
  } cases[] = {
      {bytes("<assembly/>"sv), "<assembly/>"},
      {bytes("\xEF\xBB\xBF<a>清单</a>"sv), "<a>清单</a>"},
      {bytes("<a/>\0\0\0 padding"sv), "<a/>"},
      {bytes("\xFF\xFE<\0a\0/\0>\0\0\0x\0"sv), "<a/>"},
      {bytes("<a>\xC0\xAF\xED\xA0\x80\xFF</a>"sv), "<a>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                                 "\xEF\xBF\xBD</a>"},
      {bytes("\xE4\xB8"sv), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut inside a character
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ManifestText(c.data), c.text);

  // Through the tree, bounded by the file.
  PeSpec spec = ResourceRelocSpec();
  // The same text read through the resource tree, the leaf found by its type, name and language
  // path.
  spec.resources = {{{RT_MANIFEST, {}}, {1, {}}, 1033, bytes("\xEF\xBB\xBF<assembly manifestVersion=\"1.0\"/>"sv), 0}};
  std::vector<uint8_t> image = BuildPe(spec);
  CPeParser p;
  p.Attach(PE_32, image.data(), image.size());
  const ResourceTree tree = WalkResources(p);
  EXPECT_EQ(ManifestText(p, tree.nodes[*FindResource(tree, "MANIFEST/1/1033")].data),
            "<assembly manifestVersion=\"1.0\"/>");
}
