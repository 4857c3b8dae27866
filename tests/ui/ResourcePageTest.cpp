// The resource page: the tree of types, names and languages; the data
// entries of the selected node; the contents of the selected entry (a
// version record's pairs, a manifest's text, a group icon's images); the
// dump of its bytes; hostile trees fill without following loops; files
// without resources leave the page empty.
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <QBuffer>
#include <QImage>
#include <algorithm>

#include "PageTestSupport.h"
#include "ResourceTemplates.h"
#include "ResourcePicture.h"
#include "format/ResourceStructs.h"
#include "walk/ResourceWalk.h"
#include "TreeView.h"

namespace {

template <class T>
void Append(std::vector<uint8_t>& b, const T& v) {
  PutBytes(b, b.size(), &v, sizeof v);
}

const std::string kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <assemblyIdentity type=\"win32\" name=\"Quillet.Test\" version=\"1.0.0.0\"/>\n"
    "</assembly>\n";
const std::string kData = "Quillet, resource|data\\";

// Icons 1 (32 x 32) and 2 (16 x 16) of 32 bits, both masks whole; group
// icon 100 names them; a version record with an English and a Chinese table;
// a manifest; named type MYDATA with entry CONFIG.
PeSpec ResourcesSpec(int kind = PE_32) {
  PeSpec spec = ResourceRelocSpec(kind, 0x3000);
  spec.relocSection = -1;
  std::vector<uint8_t> group;
  Append(group, GRPICONDIR{0, 1, 2});
  Append(group, GRPICONDIRENTRY{32, 32, 0, 0, 1, 32, 40 + 32 * 32 * 4 + 32 * 4, 1});
  Append(group, GRPICONDIRENTRY{16, 16, 0, 0, 1, 32, 40 + 16 * 16 * 4 + 16 * 4, 2});
  VersionSpec v;
  v.tables = {{u"040904B0", {{u"CompanyName", u"Quillet"}, {u"FileVersion", u"1.2.3.4"}}},
              {u"080404B0", {{u"CompanyName", u"羽毛笔"}}}};
  v.translations = {0x04B00409, 0x04B00804};
  spec.resources = {
      {{RT_ICON, {}}, {1, {}}, 1033, IconDib(32, 32, 32 * 32 * 4 + 32 * 4, 0x80), 0},
      {{RT_ICON, {}}, {2, {}}, 1033, IconDib(16, 32, 16 * 16 * 4 + 16 * 4, 0x40), 0},
      {{RT_GROUP_ICON, {}}, {100, {}}, 1033, group, 0},
      {{RT_VERSION, {}}, {1, {}}, 1033, BuildVersionInfo(v), 0},
      {{RT_MANIFEST, {}}, {1, {}}, 1033, std::vector<uint8_t>(kManifest.begin(), kManifest.end()), 0},
      {{0, u"MYDATA"}, {0, u"CONFIG"}, 2052, std::vector<uint8_t>(kData.begin(), kData.end()), 936},
  };
  return spec;
}

// The tree as text: each item's text, indented by two blanks per level.
void Describe(const CTreeCtrl& tree, HTREEITEM parent, int depth, std::vector<std::string>& out) {
  for (HTREEITEM h = tree.GetChildItem(parent); h != nullptr; h = tree.GetNextSiblingItem(h)) {
    out.push_back(std::string(2 * depth, ' ') + tree.GetItemText(h));
    Describe(tree, h, depth + 1, out);
  }
}

class ResourcePageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ShowTab(5);
  }
  CResourcePage& page() { return dlg.m_resourcePage; }
  std::vector<std::string> Tree() {
    std::vector<std::string> out;
    Describe(page().m_tree, TVI_ROOT, 0, out);
    return out;
  }
  bool Shown(CWnd& w) { return w.GetSafeHwnd()->isVisibleTo(page().GetSafeHwnd()); }
  // Which of the three contents is shown: "version", "manifest", "picture" or "".
  std::string ShownContents() {
    std::string s;
    if (Shown(page().m_versionList)) s += "version";
    if (Shown(page().m_manifest)) s += "manifest";
    if (Shown(page().m_picture)) s += "picture";
    return s;
  }
  // The top-level item with that text, or null.
  HTREEITEM Top(const std::string& text) {
    const CTreeCtrl& tree = page().m_tree;
    for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextSiblingItem(h))
      if (tree.GetItemText(h) == text) return h;
    return nullptr;
  }
};

TEST_F(ResourcePageTest, TreeOfTypesNamesAndLanguagesWithTheDataEntriesOfTheSelectedNode) {
  EXPECT_EQ(ColumnTitles(page().m_dataList),
            (std::vector<std::string>{"Resource", "RVA", "Size", "CodePage", "FileOffset"}));
  EXPECT_EQ(ColumnTitles(page().m_versionList), (std::vector<std::string>{"Key", "Value"}));
  const std::string path = dir.Write("a.dll", BuildPe(ResourcesSpec()));
  Load(path);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"MYDATA", "  CONFIG", "    2052",
                                              "图标 / Icon", "  1", "    1033", "  2", "    1033",
                                              "图标组 / Group Icon", "  100", "    1033",
                                              "版本 / Version", "  1", "    1033",
                                              "清单 / Manifest", "  1", "    1033"}));
  EXPECT_EQ(page().m_tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(page().m_dataList.GetItemCount(), 0);

  // A type: every entry below it, none of them shown.
  ASSERT_TRUE(page().m_tree.SelectItem(Top("图标 / Icon")));
  Rows rows = ListRows(page().m_dataList);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "ICON/1/1033");
  EXPECT_EQ(rows[1][0], "ICON/2/1033");
  EXPECT_EQ(rows[1][2], "00000468");  // 40 + 1024 + 64 bytes
  EXPECT_EQ(page().m_dataList.GetSelectedIndex(), -1);
  EXPECT_EQ(ShownContents(), "");

  // A leaf: its one entry, selected; its data as the file holds it.
  ASSERT_TRUE(page().SelectResource("MYDATA/CONFIG/2052"));
  rows = ListRows(page().m_dataList);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "MYDATA/CONFIG/2052");
  EXPECT_EQ(rows[0][2], "00000017");
  EXPECT_EQ(rows[0][3], "000003A8");
  const std::vector<uint8_t> file = ReadFileBytes(path);
  const uint64_t offset = std::stoull(rows[0][4], nullptr, 16);
  ASSERT_LE(offset + kData.size(), file.size());
  EXPECT_EQ(std::string(file.begin() + static_cast<ptrdiff_t>(offset), file.begin() + static_cast<ptrdiff_t>(offset + kData.size())),
            kData);
  EXPECT_EQ(page().m_dataList.GetSelectedIndex(), 0);
  // Data of no known form: a hex dump of its bytes at their file offsets.
  EXPECT_EQ(ShownContents(), "manifest");
  const std::string dump = page().m_manifest.GetWindowText();
  EXPECT_NE(dump.find("51 75 69 6C 6C 65 74"), std::string::npos) << dump;  // "Quillet"
  EXPECT_NE(dump.find("Quillet"), std::string::npos) << dump;
}

TEST_F(ResourcePageTest, VersionLeafShowsItsKeyValuePairs) {
  Load(dir.Write("a.dll", BuildPe(ResourcesSpec(PE_64))));
  ASSERT_TRUE(page().SelectResource("VERSION"));
  EXPECT_EQ(page().m_tree.GetItemText(page().m_tree.GetSelectedItem()), "1033");
  EXPECT_EQ(ShownContents(), "version");
  const Rows rows = ListRows(page().m_versionList);
  const auto has = [&](const std::vector<std::string>& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  EXPECT_TRUE(has({"dwFileVersion", "1.2.3.4"}));
  EXPECT_TRUE(has({"StringFileInfo", "040904B0"}));
  EXPECT_TRUE(has({"CompanyName", "Quillet"}));
  EXPECT_TRUE(has({"FileVersion", "1.2.3.4"}));
  EXPECT_TRUE(has({"StringFileInfo", "080404B0"}));
  EXPECT_TRUE(has({"CompanyName", "羽毛笔"}));
  EXPECT_TRUE(has({"Translation", "040904B0 080404B0"})) << rows.back()[1];
  // Its pairs are a list like the others: Ctrl+C copies the selected row.
  ListView* v = page().m_versionList.View();
  v->OpenFindBox();
  v->FindBox()->setText("羽毛");
  ASSERT_EQ(v->model()->rowCount(), 1);
  v->CloseFindBox();
  EXPECT_EQ(v->model()->rowCount(), static_cast<int>(rows.size()));

  // Another leaf replaces the pairs.
  ASSERT_TRUE(page().SelectResource("MANIFEST"));
  EXPECT_EQ(page().m_versionList.GetItemCount(), 0);
  EXPECT_EQ(ShownContents(), "manifest");
}

TEST_F(ResourcePageTest, ManifestShowsItsTextInAFixedPitchFont) {
  Load(dir.Write("a.dll", BuildPe(ResourcesSpec())));
  ASSERT_TRUE(page().SelectResource("MANIFEST/1/1033"));
  EXPECT_EQ(ShownContents(), "manifest");
  EXPECT_EQ(page().m_manifest.GetWindowText(), kManifest);
  auto* edit = dynamic_cast<QPlainTextEdit*>(page().m_manifest.GetSafeHwnd());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
}

// String tables, menus, dialogs, accelerators and message tables show their
// decoded rows in the text box; RC data its bytes as a hex dump, the first
// 64 KiB of a larger one with a line that says so.
TEST_F(ResourcePageTest, DecodedTemplatesAsTextAndOtherDataAsAHexDump) {
  PeSpec spec = ResourceRelocSpec(PE_32, 0x30000);
  spec.relocSection = -1;
  std::vector<std::u16string> strings(16);
  strings[0] = u"Open the file";
  strings[2] = u"打开";
  spec.resources = {
      {{4, {}}, {1, {}}, 1033, SampleMenu(), 0},
      {{5, {}}, {2, {}}, 1033, SampleDialog(), 0},
      {{6, {}}, {7, {}}, 2052, StringBlockBytes(strings), 0},
      {{9, {}}, {3, {}}, 1033, SampleAccelerators(), 0},
      {{11, {}}, {1, {}}, 1033, SampleMessageTable(), 0},
      {{10, {}}, {4, {}}, 1033, std::vector<uint8_t>(100 * 1024, 0x41), 0},
  };
  spec.resources.back().data[1] = 0x7F;  // DEL, drawn in its own cell
  Load(dir.Write("forms.dll", BuildPe(spec)));
  struct Case {
    const char* path;
    const char* firstLine;
  };
  const Case cases[] = {
      {"MENU/1/1033", "MENU"},
      {"DIALOG/2/1033", "DIALOG 10, 20, 200, 100  \"Plain\"  font 8 \"MS Shell Dlg\"  style 0x80C800C0"},
      {"STRING/7/2052", "96 → Open the file"},
      {"ACCELERATOR/3/1033", "Ctrl+O → 100"},
      {"MESSAGETABLE/1/1033", "0x00000001 → Hello, %1."},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(page().SelectResource(c.path)) << c.path;
    EXPECT_EQ(ShownContents(), "manifest") << c.path;
    const std::string text = page().m_manifest.GetWindowText();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << c.path;
    EXPECT_EQ(page().GetDlgItemText(IDC_RESOURCE_CONTENT), "") << c.path;
  }
  ASSERT_TRUE(page().SelectResource("STRING"));
  EXPECT_EQ(page().m_manifest.GetWindowText(), "96 → Open the file\n98 → 打开\n");
  ASSERT_TRUE(page().SelectResource("MENU"));
  EXPECT_NE(page().m_manifest.GetWindowText().find("\n    E&xit → 101 [grayed]\n"), std::string::npos);

  ASSERT_TRUE(page().SelectResource("RCDATA/4/1033"));
  EXPECT_EQ(ShownContents(), "manifest");
  const std::string dump = page().m_manifest.GetWindowText();
  EXPECT_NE(dump.find(" 41 41 41 41 "), std::string::npos);
  // The data begins at an offset ending in 8: its first row holds eight bytes, DEL second.
  EXPECT_TRUE(dump.substr(0, dump.find('\n')).ends_with("- 41 7F 41 41 41 41 41 41           A⌂AAAAAA"))
      << dump.substr(0, dump.find('\n'));
  EXPECT_EQ(dump.find('\x7F'), std::string::npos);
  EXPECT_LE(std::count(dump.begin(), dump.end(), '\n'), 64 * 1024 / 16 + 1);
  EXPECT_GE(std::count(dump.begin(), dump.end(), '\n'), 64 * 1024 / 16);
  EXPECT_EQ(page().GetDlgItemText(IDC_RESOURCE_CONTENT), "显示了前 65536 字节，共 102400 字节");
}

// A manifest of megabytes shows its beginning, cut before a whole character,
// and says how much of it is shown; the dump has the rest.
TEST_F(ResourcePageTest, HugeManifestShowsItsBeginningWholeCharactersOnly) {
  std::string text = "a";
  while (text.size() < 300 * 1024) text += "é";
  PeSpec spec = ResourceRelocSpec(PE_32, 0x50000);
  spec.relocSection = -1;
  spec.resources = {{{RT_MANIFEST, {}}, {1, {}}, 1033, std::vector<uint8_t>(text.begin(), text.end()), 0}};
  Load(dir.Write("big.dll", BuildPe(spec)));
  ASSERT_TRUE(page().SelectResource("MANIFEST/1/1033"));
  EXPECT_EQ(ShownContents(), "manifest");
  const std::string shown = page().m_manifest.GetWindowText();
  ASSERT_LT(shown.size(), text.size());
  ASSERT_GT(shown.size(), 200u * 1024);
  EXPECT_EQ(shown, text.substr(0, shown.size()));
  EXPECT_EQ(shown.size() % 2, 1u);  // "a" and whole two-byte characters
  EXPECT_EQ(page().GetDlgItemText(IDC_RESOURCE_CONTENT),
            "显示了前 " + std::to_string(shown.size()) + " 字节，共 " + std::to_string(text.size()) + " 字节");
}

// A small icon file whose images claim thousands of pixels each way: the
// images read together stay within the picture's budget, and the count says
// how many there were.
TEST(ResourcePictureTest, ImagesReadTogetherStayWithinTheBudget) {
  QImage big(4096, 4096, QImage::Format_ARGB32);  // 64 MiB once read
  big.fill(Qt::red);
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(big.save(&out, "PNG"));
  constexpr int kCount = 4;
  std::vector<uint8_t> ico;
  Append(ico, GRPICONDIR{0, 1, kCount});
  for (int i = 0; i < kCount; ++i) {
    const uint32_t offset = 6 + 16 * kCount;
    Append(ico, uint32_t{0x00000000});  // 256 x 256 as the entry says, no palette
    Append(ico, uint16_t{1});
    Append(ico, uint16_t{32});
    Append(ico, static_cast<uint32_t>(png.size()));
    Append(ico, offset);  // every entry names the same image
  }
  ico.insert(ico.end(), png.begin(), png.end());
  const ResourcePicture picture = ReadResourcePicture(ico, "ico");
  qsizetype total = 0;
  for (const QImage& image : picture.images) total += image.sizeInBytes();
  EXPECT_LE(total, qsizetype{kMaxPictureMegabytes} << 20);
  ASSERT_EQ(picture.images.size(), 1u);  // the first fills the budget
  EXPECT_EQ(picture.images[0].size(), QSize(4096, 4096));
  EXPECT_EQ(picture.count, kCount);
}

TEST_F(ResourcePageTest, GroupIconDrawsItsImagesAtTheirSizes) {
  Load(dir.Write("a.dll", BuildPe(ResourcesSpec())));
  ASSERT_TRUE(page().SelectResource("GROUP_ICON"));
  EXPECT_EQ(ShownContents(), "picture");
  ASSERT_EQ(page().m_images.size(), 2u);
  EXPECT_EQ(page().m_images[0].size(), QSize(32, 32));
  EXPECT_EQ(page().m_images[1].size(), QSize(16, 16));
  const QPixmap picture = page().m_picture.GetBitmap();
  EXPECT_GE(picture.width(), 32 + 16);
  EXPECT_GE(picture.height(), 32);

  // One icon of the group alone.
  ASSERT_TRUE(page().SelectResource("ICON/2"));
  ASSERT_EQ(page().m_images.size(), 1u);
  EXPECT_EQ(page().m_images[0].size(), QSize(16, 16));
  // A directory of several entries: none shown.
  ASSERT_TRUE(page().m_tree.SelectItem(Top("图标 / Icon")));
  EXPECT_TRUE(page().m_images.empty());
  EXPECT_TRUE(page().m_picture.GetBitmap().isNull());
  EXPECT_EQ(ShownContents(), "");
}

TEST_F(ResourcePageTest, DumpButtonOpensTheBytesOfTheSelectedEntry) {
  Load(dir.Write("a.dll", BuildPe(ResourcesSpec())));
  // Nothing selected, or a directory of several entries: no window.
  Press(page(), IDC_DUMP_RESOURCE);
  ASSERT_TRUE(page().m_tree.SelectItem(Top("图标 / Icon")));
  Press(page(), IDC_DUMP_RESOURCE);
  EXPECT_TRUE(DumpWindows().empty());

  ASSERT_TRUE(page().SelectResource("MYDATA/CONFIG/2052"));
  const uint64_t offset = std::stoull(page().m_dataList.GetItemText(0, 4), nullptr, 16);
  ASSERT_EQ(offset % 16, 8u);  // the data follows its 8-byte aligned neighbour
  Press(page(), IDC_DUMP_RESOURCE);
  Press(page(), IDC_DUMP_RESOURCE);  // the same entry again: its window, not another
  const auto windows = DumpWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->GetSafeHwnd()->windowTitle(), QStringLiteral("资源 MYDATA/CONFIG/2052 — a.dll"));
  // Its 23 bytes and nothing else, in rows of the file's offsets.
  const Rows rows = ListRows(windows[0]->m_list);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], CPeParser::Hex64(offset - 8));
  EXPECT_EQ(rows[0][2], "        Quillet,");
  EXPECT_EQ(rows[1][2], " resource|data\\");
}

TEST_F(ResourcePageTest, SelectionFollowsTheKeyboardInTheTreeAndInTheDataList) {
  Load(dir.Write("a.dll", BuildPe(ResourcesSpec())));
  TreeView* tree = page().m_tree.View();
  tree->setFocus();
  ASSERT_TRUE(page().m_tree.SelectItem(Top("清单 / Manifest")));
  EXPECT_EQ(ShownContents(), "manifest");  // a node with one entry below it shows that entry
  QTest::keyClick(tree, Qt::Key_Up);  // the version type
  EXPECT_EQ(page().m_tree.GetItemText(page().m_tree.GetSelectedItem()), "版本 / Version");
  EXPECT_EQ(ShownContents(), "version");
  QTest::keyClick(tree, Qt::Key_Right);  // opens it
  QTest::keyClick(tree, Qt::Key_Down);   // its name "1"
  QTest::keyClick(tree, Qt::Key_Right);
  QTest::keyClick(tree, Qt::Key_Down);  // its language
  EXPECT_EQ(page().m_tree.GetItemText(page().m_tree.GetSelectedItem()), "1033");
  EXPECT_EQ(ListRows(page().m_dataList)[0][0], "VERSION/1/1033");
  EXPECT_EQ(ShownContents(), "version");
  QTest::keyClick(tree, Qt::Key_Down);  // on to the manifest type
  EXPECT_EQ(ShownContents(), "manifest");

  // The data list of a type: the keyboard chooses the entry shown.
  ASSERT_TRUE(page().m_tree.SelectItem(Top("图标 / Icon")));
  ListView* list = page().m_dataList.View();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(page().m_dataList.GetSelectedIndex(), 0);
  ASSERT_EQ(page().m_images.size(), 1u);
  EXPECT_EQ(page().m_images[0].width(), 32);
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(page().m_images.size(), 1u);
  EXPECT_EQ(page().m_images[0].width(), 16);
  // Ctrl+C in the tree copies the selected item's text.
  QApplication::clipboard()->clear();
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "图标 / Icon");
}

TEST_F(ResourcePageTest, FilesWithoutResourcesLeaveThePageEmpty) {
  Load(dir.Write("a.dll", BuildPe(ResourcesSpec())));
  ASSERT_TRUE(page().SelectResource("VERSION"));
  // A PE file without a resource directory.
  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_32))));
  EXPECT_EQ(page().m_tree.GetCount(), 0u);
  EXPECT_EQ(page().m_dataList.GetItemCount(), 0);
  EXPECT_EQ(ShownContents(), "");
  EXPECT_EQ(page().m_versionList.GetItemCount(), 0);

  Load(dir.Write("a.dll", BuildPe(ResourcesSpec())));
  ASSERT_TRUE(page().SelectResource("GROUP_ICON"));
  // A file that is not PE: the page lets the image go.
  Load(dir.Write("c.txt", std::vector<uint8_t>(300, 'x')));
  EXPECT_EQ(page().m_tree.GetCount(), 0u);
  EXPECT_EQ(ShownContents(), "");
  EXPECT_TRUE(page().m_picture.GetBitmap().isNull());
  EXPECT_EQ(page().GetBase(), nullptr);
  Press(page(), IDC_DUMP_RESOURCE);
  EXPECT_TRUE(DumpWindows().empty());
  EXPECT_FALSE(page().SelectResource("VERSION"));
}

// The root's first type entry leads back to the root; the next one leads to
// a "directory" inside the root's entries that claims 32,784 entries, which
// run to the end of the file. The tree fills, shows the loop as such, and
// every node can be selected (and some dumped).
TEST_F(ResourcePageTest, HostileTreeFillsWithoutFollowingItsLoops) {
  PeSpec spec = ResourcesSpec();
  spec.patch = [](std::vector<uint8_t>& b) {
    constexpr uint64_t root = 0xA00;  // the raw data of .rsrc
    Put32(b, root + 16 + 4, 0x80000000);  // entry 0 -> the root directory
    Put32(b, root + 16 + 8 + 4, 0x80000000 | 0x10);  // entry 1 -> a directory inside the root's entries
  };
  Load(dir.Write("hostile.dll", BuildPe(spec)));
  const std::vector<std::string> tree = Tree();
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0], "MYDATA [重复 / Repeated]");
  EXPECT_GT(page().m_tree.GetCount(), 3u);
  for (size_t i = 0; i < page().m_treeItems.size(); ++i) {
    ASSERT_TRUE(page().m_tree.SelectItem(page().m_treeItems[i]));
    if (i % 16 == 0) {
      Press(page(), IDC_DUMP_RESOURCE);
      CloseDumps();
    }
  }
  ASSERT_TRUE(page().m_tree.SelectItem(page().m_treeItems[0]));
  ASSERT_EQ(page().m_dataList.GetItemCount(), 1);  // the loop: its path, no data entry
  EXPECT_EQ(ListRows(page().m_dataList)[0], (std::vector<std::string>{"MYDATA", "", "", "", ""}));
}

}  // namespace
