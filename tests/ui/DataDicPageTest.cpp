// The data directory page: the sixteen rows, the address converter with its
// refusals, and the dump of the directory array; after a load that is not a
// PE image, and before any load, the converter and the dump read nothing.
#include "PageTestSupport.h"

namespace {

class DataDicPageTest : public PageTest {
 protected:
  CDataDicPage& page() { return dlg.m_dataDicPage; }
  std::string Text(int id) { return page().GetDlgItemText(id); }
  // Types input into the RVA box and presses "转换"; the texts of RVA, FOA, VA and section.
  std::vector<std::string> Convert(const std::string& input) {
    page().SetDlgItemText(IDC_RVA, input);
    Press(page(), IDC_CONVERT);
    return {Text(IDC_RVA), Text(IDC_FOA), Text(IDC_VA), Text(IDC_RVA_SECTION)};
  }
};

TEST_F(DataDicPageTest, ListsTheSixteenDirectories) {
  EXPECT_EQ(ColumnTitles(page().m_list), (std::vector<std::string>{"名称", "RVA", "Size"}));
  EXPECT_EQ(page().m_list.GetExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  Load(dir.Write("a.dll", BuildPe(ImportExportSpec(PE_32))));
  const Rows rows = ListRows(page().m_list);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0][1], "00003000  ");
  EXPECT_EQ(rows[0][2], "00000060");
  EXPECT_EQ(rows[1][1], "00002000  ");
  EXPECT_EQ(rows[1][2], "00000028");
  EXPECT_EQ(rows[15][1], "00000000  ");
}

TEST_F(DataDicPageTest, ConverterFollowsItsRulesForPe32AndPe64) {
  struct Case {
    int kind;
    std::string input;
    std::vector<std::string> shown;  // RVA, FOA, VA and section afterwards
  } cases[] = {
      {PE_32, "1000", {"1000", "00000400", "00401000", ".text"}},
      {PE_32, "1a2b", {"1a2b", "00000E2B", "00401A2B", ".text"}},
      {PE_32, "3010", {"3010", "00000810", "00403010", ".data"}},
      {PE_32, " 0x1000 ", {" 0x1000 ", "00000400", "00401000", ".text"}},
      // An input that is not an RVA stays to be mended, and the offset's field says why.
      {PE_32, "", {"", "请输入十六进制 RVA", "", ""}},
      {PE_32, "123456789", {"123456789", "RVA 至多 8 位", "", ""}},
      {PE_32, "12 3", {"12 3", "不是十六进制数", "", ""}},
      {PE_32, "1G", {"1G", "不是十六进制数", "", ""}},
      {PE_32, "0", {"0", "", "", ""}},
      {PE_32, "9000", {"9000", "", "", ""}},  // in no section
      {PE_64, "1000", {"1000", "00000400", "140001000", ".text"}},
      {PE_64, "2010", {"2010", "00000610", "140002010", ".rdata"}},
  };
  int loaded = -1;
  for (const Case& c : cases) {
    if (c.kind != loaded) {
      Load(dir.Write(c.kind == PE_32 ? "a.exe" : "b.exe", BuildPe(ThreeSectionSpec(c.kind))));
      loaded = c.kind;
    }
    Convert("1000");  // results on screen that a failed conversion must clear
    EXPECT_EQ(Convert(c.input), c.shown) << c.kind << " '" << c.input << "'";
  }
}

TEST_F(DataDicPageTest, EnterInTheRvaBoxConverts) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  ShowTab(2);
  dlg.ShowWindow(SW_SHOW);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  QWidget* rva = page().GetDlgItem(IDC_RVA)->GetSafeHwnd();
  rva->setFocus();
  QTest::keyClicks(rva, "1000");
  QTest::keyClick(rva, Qt::Key_Return);
  EXPECT_EQ(Text(IDC_FOA), "00000400");
  EXPECT_EQ(Text(IDC_RVA_SECTION), ".text");
  EXPECT_TRUE(dlg.IsWindowVisible());  // the main window stays
  EXPECT_NE(dlg.m_pFile, nullptr);
  // Tab goes on from the directory list to the RVA box.
  page().m_list.View()->setFocus();
  QTest::keyClick(page().m_list.View(), Qt::Key_Tab);
  EXPECT_TRUE(rva->hasFocus());
}

TEST_F(DataDicPageTest, NextLoadClearsTheConverter) {
  const std::string a = dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32)));
  Load(a);
  Convert("1000");
  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_64))));
  for (int id : {IDC_RVA, IDC_FOA, IDC_VA, IDC_RVA_SECTION}) EXPECT_EQ(Text(id), "") << id;

  // A load that is not a PE image keeps the fields, as the main window leaves them.
  Convert("1000");
  Load(dir.Write("c.txt", std::vector<uint8_t>(100, 'x')));
  EXPECT_EQ(Text(IDC_FOA), "00000400");
  EXPECT_EQ(page().m_list.GetItemCount(), 0);
}

TEST_F(DataDicPageTest, DumpShowsTheDirectoryArray) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  Press(page(), IDC_DUMP_DIRECTORIES);
  auto windows = DumpWindows();
  ASSERT_EQ(windows.size(), 1u);
  // 128 bytes at 0x80 + 24 + 96 = 0xF8: nine rows, the first and the last partly.
  EXPECT_EQ(DumpAddresses(*windows[0]),
            (std::vector<std::string>{"000000F0", "00000100", "00000110", "00000120", "00000130", "00000140",
                                      "00000150", "00000160", "00000170"}));
  CloseDumps();

  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_64))));
  Press(page(), IDC_DUMP_DIRECTORIES);
  windows = DumpWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(DumpAddresses(*windows[0]).front(), "00000100");  // 0x80 + 24 + 112 = 0x108
  EXPECT_EQ(windows[0]->m_list.GetItemCount(), 9);
}

TEST_F(DataDicPageTest, WithoutAPeImageTheConverterShowsNothingAndTheDumpIsEmpty) {
  // Before any load, then after a PE image was replaced by a file that is not one.
  for (bool afterPe : {false, true}) {
    if (afterPe) {
      Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
      Load(dir.Write("b.com", BuildPe([] {
             PeSpec s;
             s.kind = PE_DOS;
             return s;
           }())));
    }
    EXPECT_EQ(Convert("1000"), (std::vector<std::string>{"1000", "", "", ""})) << afterPe;
    EXPECT_EQ(Convert("123456789"), (std::vector<std::string>{"123456789", "RVA 至多 8 位", "", ""})) << afterPe;
    Press(page(), IDC_DUMP_DIRECTORIES);
    const auto windows = DumpWindows();
    ASSERT_EQ(windows.size(), 1u) << afterPe;
    EXPECT_EQ(windows[0]->m_list.GetItemCount(), 0) << afterPe;
    CloseDumps();
  }
}

}  // namespace
