// The decoded resource templates: string table blocks, menus (standard and
// extended), dialogs (standard and extended), accelerator tables and message
// tables, each read whole, cut at every length, and with hostile counts,
// lengths and nesting; and their text as the resource page shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "PeBuilder.h"
#include "ResourceTemplates.h"
#include "format/PeParser.h"
#include "text/HexDumpLines.h"
#include "text/ResourceFormText.h"
#include "walk/AcceleratorTable.h"
#include "walk/DialogTemplate.h"
#include "walk/MenuTemplate.h"
#include "walk/MessageTable.h"
#include "walk/ResourceWalk.h"
#include "walk/StringTable.h"

namespace {

std::span<const uint8_t> Prefix(const std::vector<uint8_t>& b, size_t n) { return {b.data(), n}; }

// Every proper prefix of `bytes` decodes without reading past it and says it
// was cut, but for the lengths in `whole` (a header alone, an item's
// trailing padding); `count` gives how many rows a decode holds, never more
// than the whole one's.
template <class Parse, class Count>
void EveryPrefixIsCut(const std::vector<uint8_t>& bytes, Parse parse, Count count, std::set<size_t> wholeAt = {}) {
  const auto whole = parse(std::span<const uint8_t>(bytes));
  ASSERT_EQ(whole.end, ResourceFormEnd::kWhole);
  for (size_t n = 0; n < bytes.size(); ++n) {
    const auto part = parse(Prefix(bytes, n));
    EXPECT_EQ(part.end, wholeAt.count(n) ? ResourceFormEnd::kWhole : ResourceFormEnd::kCut)
        << "prefix of " << n << " bytes";
    EXPECT_LE(count(part), count(whole)) << "prefix of " << n << " bytes";
  }
}

}  // namespace

TEST(StringTable, IdsFollowTheBlockNumberAndEmptyStringsAreNoStrings) {
  std::vector<std::u16string> s(16);
  s[0] = u"First";
  s[15] = u"羽毛笔 \U0001F50D";
  const std::vector<uint8_t> b = StringBlockBytes(s);
  const StringTableBlock block = ParseStringTable(b, 2);
  ASSERT_EQ(block.strings.size(), 2u);
  EXPECT_EQ(block.strings[0].id, 16u);
  EXPECT_EQ(block.strings[0].text, "First");
  EXPECT_EQ(block.strings[1].id, 31u);
  EXPECT_EQ(block.strings[1].text, "羽毛笔 \U0001F50D");
  EXPECT_EQ(block.end, ResourceFormEnd::kWhole);
  // A block named by a string or numbered 0: the places in the block.
  EXPECT_EQ(ParseStringTable(b, 0).strings[1].id, 15u);
  // Data that ends between two strings leaves the rest empty, as some
  // compilers write it; inside a length or a string it is cut.
  const size_t last = b.size() - 2 - s[15].size() * 2;  // where the last string's length begins
  for (size_t n = 0; n < b.size(); ++n) {
    const StringTableBlock part = ParseStringTable(Prefix(b, n), 1);
    const bool between = n == 0 || (n >= 2 + 5 * 2 && n <= last && n % 2 == 0);
    EXPECT_EQ(part.end, between ? ResourceFormEnd::kWhole : ResourceFormEnd::kCut) << n;
    // A string cut short keeps the units that are there.
    EXPECT_EQ(part.strings.size(), n < 2 ? 0u : n < last + 2 ? 1u : 2u) << n;
  }
}

TEST(StringTable, ALengthPastTheDataKeepsWhatIsThere) {
  TemplateBytes t;
  t.U16(0xFFFF).Units(u"abc");
  const StringTableBlock block = ParseStringTable(t.Bytes(), 1);
  ASSERT_EQ(block.strings.size(), 1u);
  EXPECT_EQ(block.strings[0].text, "abc");
  EXPECT_EQ(block.end, ResourceFormEnd::kCut);
}

TEST(MenuTemplate, StandardItemsNestUnderTheirPopups) {
  const Menu menu = ParseMenu(SampleMenu());
  EXPECT_FALSE(menu.extended);
  ASSERT_EQ(menu.items.size(), 5u);
  struct Row {
    uint8_t depth;
    const char* text;
    uint32_t id;
    bool popup, separator;
  };
  const Row rows[] = {{0, "&File", 0, true, false},
                      {1, "&Open...\tCtrl+O", 100, false, false},
                      {1, "", 0, false, true},
                      {1, "E&xit", 101, false, false},
                      {0, "&Help", 102, false, false}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(menu.items[i].depth, rows[i].depth) << i;
    EXPECT_EQ(menu.items[i].text, rows[i].text) << i;
    EXPECT_EQ(menu.items[i].id, rows[i].id) << i;
    EXPECT_EQ(menu.items[i].popup, rows[i].popup) << i;
    EXPECT_EQ(menu.items[i].separator, rows[i].separator) << i;
  }
  EXPECT_EQ(MenuText(menu),
            "MENU\n  &File ▸\n    &Open...\\tCtrl+O → 100\n    ────────\n    E&xit → 101 [grayed]\n  &Help → 102\n");
  EveryPrefixIsCut(SampleMenu(), ParseMenu, [](const Menu& m) { return m.items.size(); }, {4});
}

TEST(MenuTemplate, ExtendedItemsAreAlignedAndPopupsCarryTheirHelpIds) {
  const Menu menu = ParseMenu(SampleMenuEx());
  EXPECT_TRUE(menu.extended);
  ASSERT_EQ(menu.items.size(), 5u);
  EXPECT_EQ(menu.items[0].text, "&Edit");
  EXPECT_TRUE(menu.items[0].popup);
  EXPECT_EQ(menu.items[0].id, 200u);
  EXPECT_TRUE(menu.items[2].separator);
  EXPECT_EQ(menu.items[3].helpId, 7u);
  EXPECT_EQ(menu.items[4].depth, 2);
  EXPECT_EQ(menu.items[4].id, 203u);
  EXPECT_EQ(menu.items[4].state, MFS_CHECKED);
  EXPECT_EQ(MenuText(menu),
            "MENUEX\n  &Edit ▸ → 200\n    &Copy → 201\n    ────────\n    &More ▸ → 202\n      &Deep → 203 [checked]\n");
  const size_t size = SampleMenuEx().size();
  EveryPrefixIsCut(SampleMenuEx(), ParseMenu, [](const Menu& m) { return m.items.size(); }, {8, size - 2, size - 1});
}

TEST(MenuTemplate, HostileShapesEndTheWalk) {
  // Popups inside popups, far deeper than any menu: cut at the depth bound.
  TemplateBytes deep;
  deep.U16(0).U16(0);
  for (int i = 0; i < 1000; ++i) deep.U16(0x10).Sz(u"p");
  Menu menu = ParseMenu(deep.Bytes());
  EXPECT_EQ(menu.end, ResourceFormEnd::kTooDeep);
  EXPECT_EQ(menu.items.size(), kMaxMenuDepth);
  // No item marked last: the data's end ends the menu.
  TemplateBytes endless;
  endless.U16(0).U16(0);
  for (int i = 0; i < 100; ++i) endless.U16(0).U16(static_cast<uint16_t>(i)).Sz(u"x");
  menu = ParseMenu(endless.Bytes());
  EXPECT_EQ(menu.end, ResourceFormEnd::kCut);
  EXPECT_EQ(menu.items.size(), 100u);
  // More items than any menu: the first kMaxMenuItems.
  TemplateBytes huge;
  huge.U16(0).U16(0);
  for (size_t i = 0; i < kMaxMenuItems + 10; ++i) huge.U16(0).U16(1).Sz(u"");
  menu = ParseMenu(huge.Bytes());
  EXPECT_EQ(menu.end, ResourceFormEnd::kBudget);
  EXPECT_EQ(menu.items.size(), kMaxMenuItems);
  // An extended header whose offset points past the data; a header alone.
  TemplateBytes past;
  past.U16(1).U16(0xFFF0).U32(0);
  EXPECT_EQ(ParseMenu(past.Bytes()).end, ResourceFormEnd::kCut);
  TemplateBytes empty;
  empty.U16(0).U16(0);
  EXPECT_EQ(ParseMenu(empty.Bytes()).end, ResourceFormEnd::kWhole);
  EXPECT_TRUE(ParseMenu(empty.Bytes()).items.empty());
  // Items after an odd header offset: the first where the offset says, the
  // fields after each text on a 32-bit boundary from the start.
  TemplateBytes odd;
  odd.U16(1).U16(6).U32(0).U16(0);
  odd.U32(0).U32(0).U32(5).U16(0x80).Sz(u"ab").Align4();
  menu = ParseMenu(odd.Bytes());
  ASSERT_EQ(menu.items.size(), 1u);
  EXPECT_EQ(menu.items[0].id, 5u);
  EXPECT_EQ(menu.items[0].text, "ab");
  EXPECT_EQ(menu.end, ResourceFormEnd::kWhole);
}

TEST(DialogTemplate, StandardDialogWithItsFontAndControls) {
  const Dialog d = ParseDialog(SampleDialog());
  EXPECT_FALSE(d.extended);
  EXPECT_EQ(d.title, "Plain");
  ASSERT_TRUE(d.font);
  EXPECT_EQ(d.font->pointSize, 8);
  EXPECT_EQ(d.font->typeface, "MS Shell Dlg");
  ASSERT_EQ(d.controls.size(), 4u);
  const char* classes[] = {"Button", "Edit", "Static", "SysListView32"};
  const uint32_t ids[] = {1, 1001, 1002, 1006};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ControlClassText(d.controls[i].windowClass), classes[i]);
    EXPECT_EQ(d.controls[i].id, ids[i]);
  }
  EXPECT_EQ(d.controls[2].text.text, "Label");
  EXPECT_EQ(d.controls[3].x, -5);
  const std::string text = DialogText(d);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "DIALOG 10, 20, 200, 100  \"Plain\"  font 8 \"MS Shell Dlg\"  style 0x80C800C0");
  EXPECT_NE(text.find("\n  Button  \"OK\"  id 1  at 10, 70  size 50 x 14  style 0x50010001\n"), std::string::npos);
  EveryPrefixIsCut(SampleDialog(), ParseDialog, [](const Dialog& x) { return x.controls.size(); });
}

TEST(DialogTemplate, ExtendedDialogWithWeightItalicAndCreationData) {
  const Dialog d = ParseDialog(SampleDialogEx());
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.title, "Extended");
  ASSERT_TRUE(d.font);
  EXPECT_EQ(d.font->weight, 700);
  EXPECT_TRUE(d.font->italic);
  EXPECT_EQ(d.font->charset, 1);
  ASSERT_EQ(d.controls.size(), 2u);
  EXPECT_EQ(d.controls[0].id, 2u);
  EXPECT_EQ(d.controls[1].id, 1010u);
  EXPECT_TRUE(d.controls[1].text.isOrdinal);
  EXPECT_EQ(NameOrOrdinalText(d.controls[1].text), "#3");
  EXPECT_EQ(d.controls[1].extraBytes, 4);
  EveryPrefixIsCut(SampleDialogEx(), ParseDialog, [](const Dialog& x) { return x.controls.size(); });
}

TEST(DialogTemplate, HostileCountsAndStylesReadOnlyWhatIsThere) {
  // 65535 controls said, one there: one control, cut.
  std::vector<uint8_t> b = SampleDialog();
  b[8] = 0xFF;
  b[9] = 0xFF;
  Dialog d = ParseDialog(b);
  EXPECT_EQ(d.controls.size(), 4u);
  EXPECT_EQ(d.end, ResourceFormEnd::kCut);
  // No DS_SETFONT: no font is read, the controls follow the title.
  TemplateBytes t;
  t.U32(0).U32(0).U16(1).U16(0).U16(0).U16(1).U16(1).Ordinal(7).Sz(u"Cls").Sz(u"T");
  t.Align4().U32(1).U32(0).U16(0).U16(0).U16(0).U16(0).U16(9).Ordinal(0x99).Ordinal(0x85).U16(0);
  d = ParseDialog(t.Bytes());
  EXPECT_FALSE(d.font);
  EXPECT_EQ(NameOrOrdinalText(d.menu), "#7");
  EXPECT_EQ(d.windowClass.text, "Cls");
  ASSERT_EQ(d.controls.size(), 1u);
  EXPECT_EQ(ControlClassText(d.controls[0].windowClass), "#153");
  EXPECT_EQ(d.end, ResourceFormEnd::kWhole);
  // Creation data past the end.
  std::vector<uint8_t> extra = SampleDialogEx();
  extra[extra.size() - 6] = 0xFF;
  EXPECT_EQ(ParseDialog(extra).end, ResourceFormEnd::kCut);
}

TEST(AcceleratorTable, KeysAsAUserPressesThem) {
  const AcceleratorTable table = ParseAccelerators(SampleAccelerators());
  ASSERT_EQ(table.entries.size(), 4u);
  EXPECT_EQ(table.end, ResourceFormEnd::kWhole);
  EXPECT_EQ(AcceleratorText(table), "Ctrl+O → 100\nCtrl+Shift+Alt+F5 → 300\na → 302\nPgDn → 303\n");
  struct Case {
    uint16_t flags, key;
    const char* text;
  };
  const Case cases[] = {
      {0x01, 0x0D, "Enter"},   {0x11, 0x73, "Alt+F4"},       {0x05, 0x2E, "Shift+Del"},  {0x01, 0x65, "Num 5"},
      {0x01, 0xBB, "="},       {0x01, 0xE5, "VK 0xE5"},      {0x00, 0x03, "Ctrl+C"},     {0x10, 'x', "Alt+x"},
      {0x00, 0xE9, "é"},       {0x01, 0x87, "F24"},          {0x09, 0x1B, "Ctrl+Esc"},   {0x00, 0xD800, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(AcceleratorKeyText({c.flags, c.key, 0}), c.text) << c.text;
}

TEST(AcceleratorTable, TheLastFlagEndsTheTableAndItsAbsenceIsACut) {
  std::vector<uint8_t> b = SampleAccelerators();
  b.insert(b.end(), 8, 0);  // after the last entry: not read
  EXPECT_EQ(ParseAccelerators(b).entries.size(), 4u);
  b = SampleAccelerators();
  b[24] = 0x01;  // no entry marked last
  b.push_back(0);  // and an odd byte after
  const AcceleratorTable table = ParseAccelerators(b);
  EXPECT_EQ(table.entries.size(), 4u);
  EXPECT_EQ(table.end, ResourceFormEnd::kCut);
  EXPECT_EQ(ParseAccelerators({}).end, ResourceFormEnd::kCut);
}

TEST(MessageTable, BlocksOfUnicodeAndAnsiEntriesTrimmed) {
  const MessageTable table = ParseMessageTable(SampleMessageTable());
  ASSERT_EQ(table.messages.size(), 3u);
  EXPECT_EQ(table.end, ResourceFormEnd::kWhole);
  EXPECT_EQ(MessageTableText(table), "0x00000001 → Hello, %1.\n0x00000002 → Bye.\n0x40000010 → Ansi text\n");
  EXPECT_TRUE(table.messages[0].unicode);
  EXPECT_FALSE(table.messages[2].unicode);
  EveryPrefixIsCut(SampleMessageTable(), ParseMessageTable,
                   [](const MessageTable& t) { return t.messages.size(); });
}

TEST(MessageTable, HostileBlocksAndEntriesStayWithinTheData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ResourceFormEnd end;
    size_t messages;
  };
  const auto block = [](uint32_t count, uint32_t low, uint32_t high, uint32_t at) {
    TemplateBytes t;
    t.U32(count).U32(low).U32(high).U32(at);
    return t;
  };
  // Entries of length 0 would never move on; a 4-billion id range over two
  // entries; an offset past the data; a range upside down.
  TemplateBytes zero = block(1, 0, 10, 16);
  zero.U16(0).U16(1);
  TemplateBytes wide = block(1, 0, 0xFFFFFFFF, 16);
  wide.U16(6).U16(1).U16('a').U16(6).U16(1).U16('b');
  TemplateBytes many = block(0xFFFFFFFF, 1, 1, 0);
  // Many blocks sharing one long entry: the texts stop at the data's size.
  TemplateBytes shared;
  shared.U32(40);
  for (int i = 0; i < 40; ++i) shared.U32(1).U32(1).U32(4 + 40 * 12);
  shared.U16(404).U16(0).Raw(std::string(400, 'z'));
  const Case cases[] = {
      {"zero length", zero.Bytes(), ResourceFormEnd::kCut, 0},
      {"wide range", wide.Bytes(), ResourceFormEnd::kCut, 2},
      {"offset past the data", block(1, 0, 1, 0x7FFFFFFF).Bytes(), ResourceFormEnd::kCut, 0},
      {"upside down", block(1, 5, 1, 16).Bytes(), ResourceFormEnd::kWhole, 0},
      {"more blocks than bytes", many.Bytes(), ResourceFormEnd::kCut, 1},
      {"shared entries", shared.Bytes(), ResourceFormEnd::kBudget, 2},
  };
  for (const Case& c : cases) {
    const MessageTable t = ParseMessageTable(c.bytes);
    EXPECT_EQ(t.end, c.end) << c.what;
    EXPECT_EQ(t.messages.size(), c.messages) << c.what;
    EXPECT_LE(t.blocks.size(), c.bytes.size() / 12) << c.what;
  }
}

TEST(ResourceFormText, EachDecodedTypeByItsLeafAndOthersNot) {
  PeSpec spec = ResourceRelocSpec(PE_64);
  std::vector<std::u16string> strings(16);
  strings[1] = u"Line one\nline two";
  spec.resources = {
      {{RT_MENU, {}}, {1, {}}, 1033, SampleMenu(), 0},
      {{RT_DIALOG, {}}, {2, {}}, 1033, SampleDialogEx(), 0},
      {{RT_STRING, {}}, {3, {}}, 1033, StringBlockBytes(strings), 0},
      {{RT_ACCELERATOR, {}}, {4, {}}, 1033, SampleAccelerators(), 0},
      {{RT_MESSAGETABLE, {}}, {1, {}}, 1033, SampleMessageTable(), 0},
      {{10, {}}, {5, {}}, 1033, {1, 2, 3}, 0},
  };
  std::vector<uint8_t> bytes = BuildPe(spec);
  CPeParser p;
  p.Attach(PE_64, bytes.data(), bytes.size());
  const ResourceTree tree = WalkResources(p);
  const auto text = [&](const char* path) { return ResourceFormText(p, tree, *FindResource(tree, path)); };
  EXPECT_EQ(text("MENU/1/1033")->substr(0, 5), "MENU\n");
  EXPECT_EQ(text("DIALOG/2/1033")->substr(0, 10), "DIALOGEX 0");
  EXPECT_EQ(*text("STRING/3/1033"), "33 → Line one\\nline two\n");
  EXPECT_EQ(text("ACCELERATOR/4")->substr(0, 14), "Ctrl+O → 100");
  EXPECT_EQ(text("MESSAGETABLE")->substr(0, 10), "0x00000001");
  EXPECT_FALSE(text("RCDATA/5"));
  EXPECT_FALSE(ResourceFormText(p, tree, 0));  // a directory
  // A cut template says so on its last line.
  const std::vector<uint8_t> abc = StringBlockBytes({u"abc"});
  EXPECT_EQ(StringTableText(ParseStringTable(Prefix(abc, 9), 1)), "0 → abc\n[数据在此结束 / the data ends here]\n");
  // A string keeps to its line: C0 controls, DEL, C1 controls (U+0085 a line
  // break) and the line and paragraph separators spelled out.
  EXPECT_EQ(StringTableText(ParseStringTable(StringBlockBytes({u"a\u0085b\u2028c\u2029d\u007F\u009Be\u00A0"}), 1)),
            "0 → a\\u0085b\\u2028c\\u2029d\\x7F\\u009Be\u00A0\n");
}

TEST(HexDumpLines, RowsAtTheirAddressesAndTheBeginningOfALargeDump) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
  HexDumpLines lines = HexDumpLinesOf(HexDumpRows(bytes, 0x1008), 1024);
  EXPECT_EQ(lines.shown, 100u);
  EXPECT_EQ(lines.total, 100u);
  // The first row starts at its 16-byte boundary, its first 8 columns empty.
  const std::string first = lines.text.substr(0, lines.text.find('\n'));
  EXPECT_EQ(first.substr(0, first.find(' ')).back(), '0');
  EXPECT_NE(first.find("41 42 43"), std::string::npos);
  EXPECT_EQ(std::count(lines.text.begin(), lines.text.end(), '\n'), 7);  // 8 + 16 * 5 + 12 bytes
  lines = HexDumpLinesOf(HexDumpRows(bytes, 0x1000), 32);
  EXPECT_EQ(lines.shown, 32u);
  EXPECT_EQ(lines.total, 100u);
  EXPECT_EQ(std::count(lines.text.begin(), lines.text.end(), '\n'), 2);
  EXPECT_TRUE(HexDumpLinesOf(HexDumpRows(), 32).text.empty());
}
