// The directories page: the parts a file has and only those, each part's
// table and the details of its selected row, a signed file's verdict here and
// on the header page, hostile tables that fill without reading everything, the
// dump of a part, and the way there from the data directory page by
// double-click and by Enter.
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "DirectoryBuilders.h"
#include "HexView.h"
#include "ListView.h"
#include "PageTestSupport.h"

namespace {

constexpr int kDirectoryTab = 7;

// The tree as text: each item's text, indented by two blanks per level.
void Describe(const CTreeCtrl& tree, HTREEITEM parent, int depth, std::vector<std::string>& out) {
  for (HTREEITEM h = tree.GetChildItem(parent); h != nullptr; h = tree.GetNextSiblingItem(h)) {
    out.push_back(std::string(2 * depth, ' ') + tree.GetItemText(h));
    Describe(tree, h, depth + 1, out);
  }
}

class DirectoryPageTest : public PageTest {
 protected:
  CDirectoryPage& page() { return dlg.m_directoryPage; }
  std::vector<std::string> Tree() {
    std::vector<std::string> out;
    Describe(page().m_tree, TVI_ROOT, 0, out);
    return out;
  }
  bool Select(const std::string& label) { return page().SelectPartLabelled(label); }
  CMyListCtrl& Shown() {
    CMyListCtrl* t = page().ShownTable();
    EXPECT_NE(t, nullptr);
    return t ? *t : page().m_details;
  }
  // The value of a field of a Field|Value list; "" when absent.
  static std::string FieldOf(const CMyListCtrl& list, const std::string& field) {
    for (const auto& row : ListRows(list))
      if (row.size() == 2 && row[0] == field) return row[1];
    return "";
  }
  void LoadAndShow(const std::vector<uint8_t>& image, const char* name = "a.exe") {
    Load(dir.Write(name, image));
    ShowTab(kDirectoryTab);
  }
};

TEST_F(DirectoryPageTest, TlsCallbacksWithTheirSectionsAndTheDirectoryBelow) {
  const uint64_t base = DefaultImageBase(PE_64);
  LoadAndShow(BuildPe(TlsSpec(PE_64, {base + 0x1010, base + 0x3004})));
  EXPECT_EQ(Tree(), (std::vector<std::string>{"TLS", "  Callbacks (2)", "CheckSum", "Findings (1)"}));
  ASSERT_TRUE(Select("Callbacks"));
  EXPECT_EQ(ListRows(Shown()), (Rows{{"0", "140001010", "00001010", ".text"},
                                     {"1", "140003004", "00003004", ".data"}}));
  // No row selected: where the directory lies and how the array ended.
  EXPECT_EQ(FieldOf(page().m_details, "RVA"), "00004000");
  EXPECT_EQ(FieldOf(page().m_details, "Callbacks"), "2, complete");
  ASSERT_TRUE(Select("TLS"));
  EXPECT_EQ(FieldOf(Shown(), "AddressOfCallBacks"), "140004040");
  // The findings name the callbacks: code that runs before the entry point.
  ASSERT_TRUE(Select("Findings"));
  const Rows findings = ListRows(Shown());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0][1], "info");
  EXPECT_EQ(page().GetDlgItemText(IDC_DIRECTORY_STATUS), "发现 1 项：错误 0，警告 0，提示 1");
}

// One table shows every part with the part's columns. A part with the
// columns already shown keeps the table's sort and find text; a part with
// other columns starts in table order with every row.
TEST_F(DirectoryPageTest, TheTableTakesEachPartsColumnsAndStartsAfreshWhenTheyChange) {
  const uint64_t base = DefaultImageBase(PE_64);
  LoadAndShow(BuildPe(TlsSpec(PE_64, {base + 0x1010, base + 0x3004})));
  ASSERT_TRUE(Select("TLS"));
  EXPECT_EQ(ColumnTitles(Shown()), (std::vector<std::string>{"Field", "Value"}));
  ListView* v = Shown().View();
  v->ClickColumnTitle(0);
  ASSERT_TRUE(Select("CheckSum"));  // the same columns
  EXPECT_EQ(v->Proxy()->SortColumn(), 0);
  EXPECT_EQ(ListRows(Shown()).size(), 3u);

  ASSERT_TRUE(Select("Callbacks"));
  EXPECT_EQ(ColumnTitles(Shown()), (std::vector<std::string>{"Index", "VA", "RVA", "Section"}));
  EXPECT_EQ(v->Proxy()->SortColumn(), -1);
  EXPECT_TRUE(v->Model()->IsHexColumn(1));
  EXPECT_FALSE(v->Model()->IsHexColumn(3));
  v->ClickColumnTitle(1);
  v->ClickColumnTitle(1);  // VA, descending
  EXPECT_EQ(v->SourceRow(0), 1);
  v->OpenFindBox();
  v->FindBox()->setText(".data");
  EXPECT_EQ(v->model()->rowCount(), 1);

  ASSERT_TRUE(Select("Findings"));
  EXPECT_EQ(ColumnTitles(Shown()), (std::vector<std::string>{"Id", "Severity", "Message", "Offset", "RVA"}));
  EXPECT_EQ(v->Proxy()->SortColumn(), -1);
  EXPECT_FALSE(v->Proxy()->Filtering());
  EXPECT_EQ(v->model()->rowCount(), 1);
}

TEST_F(DirectoryPageTest, DebugEntryShowsItsPdbPathAndTheSelectedEntrysRecord) {
  const std::array<uint8_t, 16> guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  LoadAndShow(BuildPe(DebugSpec(PE_32, {{2, CodeViewRsds(guid, 7, "C:\\build\\app.pdb")}, {16, ReproData({0xAB, 0xCD})}})));
  ASSERT_TRUE(Select("Debug"));
  const Rows rows = ListRows(Shown());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "CODEVIEW");
  EXPECT_EQ(rows[0][5], "{04030201-0605-0807-090A-0B0C0D0E0F10} 7 C:\\build\\app.pdb");
  EXPECT_EQ(rows[1][0], "REPRO");
  EXPECT_EQ(rows[1][5], "ABCD");
  Shown().SetItemState(0, TRUE);
  EXPECT_EQ(FieldOf(page().m_details, "PDB"), "C:\\build\\app.pdb");
  EXPECT_EQ(FieldOf(page().m_details, "Age"), "7");
  Shown().SetItemState(0, FALSE);
  EXPECT_EQ(FieldOf(page().m_details, "Entries"), "2, complete");
}

TEST_F(DirectoryPageTest, LoadConfigShowsTheFieldsItsSizeHoldsAndItsGuardTables) {
  LoadConfigSpec lc;
  lc.size = 0x48;  // PE32: up to SEHandlerCount
  lc.securityCookie = 0x00403000;
  lc.seHandlers = {0x1010, 0x1020};
  LoadAndShow(BuildPe(LoadConfigImage(PE_32, lc)));
  EXPECT_EQ(Tree()[0], "Load Config");
  EXPECT_EQ(Tree()[1], "  SafeSEH Handlers (2)");
  ASSERT_TRUE(Select("Load Config"));
  EXPECT_EQ(FieldOf(Shown(), "SecurityCookie"), "00403000");
  EXPECT_EQ(FieldOf(Shown(), "SEHandlerCount"), "00000002");
  EXPECT_EQ(FieldOf(Shown(), "GuardFlags"), "");  // beyond Size: absent, not zero
  ASSERT_TRUE(Select("SafeSEH"));
  EXPECT_EQ(ListRows(Shown()), (Rows{{"0", "00001010", "", ".text"}, {"1", "00001020", "", ".text"}}));

  LoadConfigSpec cfg;
  cfg.guardFlags = 0x00000100 | 0x00000400;  // CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT
  cfg.guardFunctions = {0x1000};
  LoadAndShow(BuildPe(LoadConfigImage(PE_64, cfg)), "b.exe");
  ASSERT_TRUE(Select("Load Config"));
  const std::string flags = FieldOf(Shown(), "GuardFlags");
  EXPECT_NE(flags.find("IMAGE_GUARD_CF_INSTRUMENTED"), std::string::npos) << flags;
  ASSERT_TRUE(Select("CFG Functions"));
  EXPECT_EQ(ListRows(Shown()).size(), 1u);
}

TEST_F(DirectoryPageTest, PartsTheFileDoesNotHaveAreNotListed) {
  LoadAndShow(BuildPe(ThreeSectionSpec(PE_32)));
  EXPECT_EQ(Tree(), (std::vector<std::string>{"CheckSum", "Findings (0)"}));
  EXPECT_EQ(page().GetDlgItemText(IDC_DIRECTORY_STATUS), "发现 0 项");
  // The data directory page's rows without a part lead nowhere on this page.
  EXPECT_FALSE(page().SelectDirectory(9));
  // A load that is not a PE image empties the page.
  Load(dir.Write("x.bin", std::vector<uint8_t>(100, 'x')));
  EXPECT_TRUE(Tree().empty());
  EXPECT_EQ(page().ShownTable(), nullptr);
}

TEST_F(DirectoryPageTest, PartsAreReadOnlyWhenThePageIsShown) {
  Load(dir.Write("a.exe", BuildPe(TlsSpec(PE_32, {DefaultImageBase(PE_32) + 0x1010}))));
  EXPECT_TRUE(Tree().empty());
  ShowTab(kDirectoryTab);
  EXPECT_EQ(Tree().front(), "TLS");
  // A load while the page shows fills it at once.
  Load(dir.Write("b.exe", BuildPe(DebugSpec(PE_32, {{2, CodeViewNb10(0x1234, 1, "old.pdb")}}))));
  EXPECT_EQ(Tree().front(), "Debug");
}

TEST_F(DirectoryPageTest, SignedFileIsValidHereAndOnTheHeaderPageAndATamperedOneIsNot) {
  std::vector<uint8_t> image = BuildPe(ThreeSectionSpec(PE_32));
  SignPe(image);
  LoadAndShow(image, "signed.exe");
  EXPECT_EQ(dlg.m_infoPage.GetDlgItemText(IDC_SIGNATURE), "数字签名 : 有效");
  ASSERT_TRUE(Select("Authenticode"));
  EXPECT_EQ(FieldOf(Shown(), "Verdict"), "valid");
  EXPECT_EQ(FieldOf(Shown(), "Digest algorithm"), "sha256");
  EXPECT_EQ(FieldOf(Shown(), "Digest matches"), "yes");
  EXPECT_EQ(FieldOf(Shown(), "Signer signature verified"), "yes");
  EXPECT_NE(FieldOf(Shown(), "Scope").find("trusted root"), std::string::npos);
  EXPECT_EQ(FieldOf(Shown(), "Signed digest"), FieldOf(Shown(), "File digest"));
  ASSERT_TRUE(Select("Certificates (1)"));
  Shown().SetItemState(0, TRUE);
  EXPECT_EQ(FieldOf(page().m_details, "Subject"), "CN=Quillet Test Signer");
  EXPECT_EQ(FieldOf(page().m_details, "Serial"), "1234");
  EXPECT_NE(FieldOf(page().m_details, "Key").find("EC"), std::string::npos);

  image[0x400 + 0x10] ^= 1;  // one byte of .text changed after signing
  LoadAndShow(image, "tampered.exe");
  EXPECT_EQ(dlg.m_infoPage.GetDlgItemText(IDC_SIGNATURE), "数字签名 : 摘要不符（签名后被改动）");
  ASSERT_TRUE(Select("Authenticode"));
  EXPECT_EQ(FieldOf(Shown(), "Verdict"), "digest mismatch");
  EXPECT_EQ(FieldOf(Shown(), "Digest matches"), "no");

  // An unsigned file says nothing there.
  Load(dir.Write("plain.exe", BuildPe(ThreeSectionSpec(PE_32))));
  EXPECT_EQ(dlg.m_infoPage.GetDlgItemText(IDC_SIGNATURE), "");
}

TEST_F(DirectoryPageTest, AMillionExceptionEntriesComeInBlocksWithUnwindDecodedOnSelection) {
  LoadAndShow(BuildPe(ExceptionSpec(0x8664, 1000000)));
  // The walk counted them; rows are made for one block when it is selected.
  EXPECT_EQ(page().m_parts.exceptions.count, 1000000u);
  const std::vector<std::string> tree = Tree();
  ASSERT_GE(tree.size(), 2u);
  EXPECT_EQ(tree[0], "Exception (1000000)");
  EXPECT_EQ(tree[1], "  0 – 65535");
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const std::string& s) { return s.rfind("  ", 0) == 0; }), 16);
  ASSERT_TRUE(Select("Exception"));
  EXPECT_EQ(FieldOf(Shown(), "Entries"), "1000000, complete");
  ASSERT_TRUE(Select("983040"));
  EXPECT_EQ(Shown().GetItemCount(), 1000000 - 983040);
  EXPECT_EQ(Shown().GetItemText(0, 0), "983040");
  Shown().SetItemState(0, TRUE);
  EXPECT_EQ(FieldOf(page().m_details, "Flags"), "01 (EHANDLER)");
  EXPECT_EQ(FieldOf(page().m_details, "SizeOfProlog"), "04");
  EXPECT_EQ(FieldOf(page().m_details, "FrameRegister"), "5");
  EXPECT_EQ(FieldOf(page().m_details, "Handler"), "00001080 .text");
}

TEST_F(DirectoryPageTest, ATlsArrayWithoutAnEndIsCutAtTheEndOfTheFile) {
  LoadAndShow(BuildPe(TlsSpec(PE_32, {DefaultImageBase(PE_32) + 0x1010}, /*terminated=*/false)));
  ASSERT_TRUE(Select("Callbacks"));
  EXPECT_EQ(Shown().GetItemCount(), static_cast<int>((0x1000 - 0x40) / 4));
  EXPECT_EQ(FieldOf(page().m_details, "Callbacks"), std::to_string((0x1000 - 0x40) / 4) + ", past file");
}

TEST_F(DirectoryPageTest, DumpShowsTheSelectedPartsBytes) {
  LoadAndShow(BuildPe(TlsSpec(PE_32, {DefaultImageBase(PE_32) + 0x1010})));
  Press(page(), IDC_DUMP_DIRECTORY_PART);
  EXPECT_TRUE(DumpWindows().empty());  // nothing selected: no window
  ASSERT_TRUE(Select("TLS"));
  Press(page(), IDC_DUMP_DIRECTORY_PART);
  const std::vector<CMemoryDlg*> windows = DumpWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(DumpAddresses(*windows[0]).front(), "00000A00");
  // Rows of the loaded bytes, made as shown (no text, no cap), titled with the part.
  EXPECT_TRUE(windows[0]->m_list.View()->Model()->HasRowSource());
  EXPECT_EQ(windows[0]->GetSafeHwnd()->windowTitle(), QStringLiteral("TLS — a.exe"));
}

TEST_F(DirectoryPageTest, CtrlHOpensTheHexViewAtTheShownPart) {
  LoadAndShow(BuildPe(TlsSpec(PE_32, {DefaultImageBase(PE_32) + 0x1010})));
  EXPECT_FALSE(page().OpenPartInHexView());  // no part shown
  ASSERT_TRUE(Select("TLS"));
  QTest::keyClick(page().m_tree.GetSafeHwnd(), Qt::Key_H, Qt::ControlModifier);
  CHexViewDlg* v = dlg.HexViewWindow();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->View()->Cursor(), 0xA00u);
  v->DestroyWindow();
}

TEST_F(DirectoryPageTest, CoffSymbolsAndClrStreams) {
  LoadAndShow(BuildPe(CoffSymbolImage({{"main", 0x10}, {"a_rather_long_symbol", 0x20, 2, 0x20, 2, 1}})));
  ASSERT_TRUE(Select("COFF Symbols"));
  EXPECT_EQ(ListRows(Shown()), (Rows{{"0", "main", "00000010", "1", "0000", "EXTERNAL", "0"},
                                     {"1", "a_rather_long_symbol", "00000020", "2", "0020", "EXTERNAL", "1"}}));

  // More records than a block: the second block begins after the auxiliary
  // record that the last symbol of the first one owns.
  std::vector<CoffSymbolSpec> many(65535, CoffSymbolSpec{"s", 1});
  many.push_back({"with_aux", 2, 1, 0x20, 2, 1});
  many.push_back({"next", 3});
  LoadAndShow(BuildPe(CoffSymbolImage(many)), "many.exe");
  EXPECT_EQ(Tree()[1], "  0 – 65535");
  ASSERT_TRUE(Select("65536"));
  EXPECT_EQ(ListRows(Shown()), (Rows{{"65537", "next", "00000003", "1", "0000", "EXTERNAL", "0"}}));

  LoadAndShow(BuildPe(ClrImage({})), "b.dll");
  ASSERT_TRUE(Select("CLR"));
  EXPECT_EQ(FieldOf(Shown(), "EntryPointToken"), "06000001");
  ASSERT_TRUE(Select("Streams"));
  EXPECT_EQ(Shown().GetItemText(0, 0), "#~");
  ASSERT_TRUE(Select("Tables"));
  EXPECT_EQ(ListRows(Shown()).front(), (std::vector<std::string>{"0", "Module", "1"}));
}

class DataDicNavigationTest : public DirectoryPageTest {
 protected:
  CDataDicPage& dataDic() { return dlg.m_dataDicPage; }
  QPoint RowCenter(int row) {
    ListView* v = dataDic().m_list.View();
    return v->visualRect(v->model()->index(row, 0)).center();
  }
};

TEST_F(DataDicNavigationTest, DoubleClickOrEnterOnADirectoryRowGoesToItsView) {
  const uint64_t base = DefaultImageBase(PE_32);
  Load(dir.Write("a.exe", BuildPe(TlsSpec(PE_32, {base + 0x1010}))));
  ShowTab(2);
  dlg.ShowWindow(SW_SHOW);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  ListView* v = dataDic().m_list.View();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v->window()));

  QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, RowCenter(9));  // TLS
  EXPECT_EQ(dlg.m_nCurPage, kDirectoryTab);
  EXPECT_EQ(dlg.m_tab.GetCurSel(), kDirectoryTab);
  EXPECT_EQ(page().m_tree.GetItemText(page().m_tree.GetSelectedItem()), "TLS");

  // Enter on the import row: the imports tab.
  ShowTab(2);
  v->setFocus();
  dataDic().m_list.SetItemState(1, TRUE);
  QTest::keyClick(v, Qt::Key_Return);
  EXPECT_EQ(dlg.m_nCurPage, 3);
  // Enter on the relocation row: the relocations tab; on an entry no page shows: nothing moves.
  ShowTab(2);
  v->setFocus();
  dataDic().m_list.SetItemState(5, TRUE);
  QTest::keyClick(v, Qt::Key_Return);
  EXPECT_EQ(dlg.m_nCurPage, 6);
  ShowTab(2);
  v->setFocus();
  dataDic().m_list.SetItemState(7, TRUE);
  QTest::keyClick(v, Qt::Key_Return);
  EXPECT_EQ(dlg.m_nCurPage, 2);
  EXPECT_TRUE(dlg.IsWindowVisible());  // Enter never ends the main window
}

// Every file of the hostile corpus (QUILLET_CORPUS_DIR) on the directories
// page: every part selected, its first and last rows' details shown and its
// bytes dumped. Nothing hangs, nothing is read outside the file (the
// sanitizer build checks).
TEST_F(DirectoryPageTest, CorpusFilesShowEveryPart) {
  std::vector<std::filesystem::path> files;
  if (const char* d = std::getenv("QUILLET_CORPUS_DIR"); d != nullptr && *d != '\0') {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(d, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  if (files.empty()) {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set (or holds no files): the directories sweep checked nothing\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  std::sort(files.begin(), files.end());
  ShowTab(kDirectoryTab);
  size_t parts = 0, rows = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    Load(path.string());
    for (size_t i = 0; i < page().m_parts.parts.size(); ++i) {
      page().SelectPart(static_cast<int>(i));
      ASSERT_EQ(page().m_nShownPart, static_cast<int>(i));
      CMyListCtrl& table = Shown();
      const int n = table.GetItemCount();
      if (n > 0) {
        table.SetItemState(0, TRUE);
        table.SetItemState(n - 1, TRUE);
      }
      Press(page(), IDC_DUMP_DIRECTORY_PART);
      CloseDumps();
      rows += static_cast<size_t>(n);
    }
    parts += page().m_parts.parts.size();
  }
  std::cout << "[ corpus  ] " << files.size() << " files: " << parts << " parts, " << rows << " rows shown\n";
}

}  // namespace
