// The imports page: one row per descriptor, and a click on a row shows that
// descriptor's thunks (the list emptied first), and so does a keyboard move;
// WM_CLOSE lets the stored texts go.
#include <QKeyEvent>

#include "ListView.h"
#include "PageTestSupport.h"

namespace {

// ThreeSectionSpec with the imports laid out in a larger .data section.
PeSpec ImportsSpec(int kind, std::vector<ImportSpec> imports) {
  PeSpec spec = ThreeSectionSpec(kind);
  spec.sections[2].virtualSize = 0x800;
  spec.sections[2].sizeOfRawData = 0x800;
  spec.imports = std::move(imports);
  spec.importSection = 2;
  return spec;
}

const std::vector<ImportSpec> kThree = {
    {"KERNEL32.dll", {{"ExitProcess", 0x126, 0}, {"GetLastError", 0x200, 0}}, false},
    {"a|b,c.dll", {{"", 0, 7}}, false},  // separators in a DLL name stay in its cell
    {"USER32.dll", {{"MessageBoxA", 0x1BD, 0}, {"", 0, 12}, {"wsprintfA", 0x2D, 0}}, true},
};

class ImportPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ShowTab(3);
  }
  CImportPage& page() { return dlg.m_importPage; }
  Rows Thunks() { return ListRows(page().m_thunkList); }
  std::vector<std::string> ThunkNames() {
    std::vector<std::string> names;
    for (const auto& r : Thunks()) names.push_back(r[3]);
    return names;
  }
  // A left click on row of the descriptor list (-1: below the last row).
  void ClickDescriptor(int row) {
    ListView* v = page().m_descriptorList.View();
    const QPoint at = row >= 0 ? v->visualRect(v->model()->index(row, 0)).center() : QPoint(5, v->viewport()->height() - 3);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
  }
};

TEST_F(ImportPageTest, ClickShowsTheThunksOfTheClickedDescriptorOnly) {
  EXPECT_EQ(ColumnTitles(page().m_descriptorList),
            (std::vector<std::string>{"Dll 名称", "O_Thunk", "TimeStamp", "FowardChain", "Name1", "Thunk"}));
  EXPECT_EQ(ColumnTitles(page().m_thunkList),
            (std::vector<std::string>{"ThunkRVA", "ThunkValue", "Hint", "Func Name"}));
  EXPECT_EQ(page().m_descriptorList.GetExtendedStyle(), LVS_EX_FULLROWSELECT);
  EXPECT_EQ(page().m_thunkList.GetExtendedStyle(), LVS_EX_FULLROWSELECT);

  Load(dir.Write("a.exe", BuildPe(ImportsSpec(PE_32, kThree))));
  const Rows descriptors = ListRows(page().m_descriptorList);
  ASSERT_EQ(descriptors.size(), 3u);
  EXPECT_EQ(descriptors[1][0], "a|b,c.dll");
  EXPECT_EQ(descriptors[2][1], "00000000");  // imports through FirstThunk only
  EXPECT_TRUE(Thunks().empty());

  ClickDescriptor(2);  // the row after the name with separators is still its own descriptor
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"MessageBoxA", "0000000C", "wsprintfA"}));
  EXPECT_EQ(Thunks()[1][2], "-");
  ClickDescriptor(0);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"ExitProcess", "GetLastError"}));
  EXPECT_EQ(Thunks()[0][2], "00000126");
  ClickDescriptor(0);  // the same row again: its rows once
  EXPECT_EQ(Thunks().size(), 2u);
  ClickDescriptor(1);
  EXPECT_EQ(Thunks(), (Rows{{Thunks()[0][0], "80000007", "-", "00000007"}}));
  ClickDescriptor(-1);  // the empty part of the list: nothing selected, nothing shown
  EXPECT_EQ(page().m_descriptorList.GetSelectedIndex(), -1);
  EXPECT_TRUE(Thunks().empty());
}

TEST_F(ImportPageTest, ThunksFollowTheDescriptorChosenByTheKeyboard) {
  Load(dir.Write("a.exe", BuildPe(ImportsSpec(PE_32, kThree))));
  ClickDescriptor(0);
  QTest::keyClick(page().m_descriptorList.View(), Qt::Key_Down);
  EXPECT_EQ(page().m_descriptorList.GetSelectedIndex(), 1);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"00000007"}));
  QTest::keyClick(page().m_descriptorList.View(), Qt::Key_Down);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"MessageBoxA", "0000000C", "wsprintfA"}));
  QTest::keyClick(page().m_descriptorList.View(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"ExitProcess", "GetLastError"}));
}

TEST_F(ImportPageTest, SortedOrFilteredDescriptorsShowTheirOwnThunks) {
  Load(dir.Write("a.exe", BuildPe(ImportsSpec(PE_32, kThree))));
  ListView* v = page().m_descriptorList.View();
  v->ClickColumnTitle(0);
  v->ClickColumnTitle(0);  // DLL names, descending: USER32, KERNEL32, a|b,c
  ClickDescriptor(0);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"MessageBoxA", "0000000C", "wsprintfA"}));
  ClickDescriptor(2);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"00000007"}));

  v->ClickColumnTitle(0);  // table order again
  v->OpenFindBox();
  v->FindBox()->setText("kernel");
  ASSERT_EQ(v->model()->rowCount(), 1);
  ClickDescriptor(0);
  EXPECT_EQ(ThunkNames(), (std::vector<std::string>{"ExitProcess", "GetLastError"}));
  // The thunk list sorts and filters on its own.
  page().m_thunkList.View()->ClickColumnTitle(3);
  page().m_thunkList.View()->ClickColumnTitle(3);
  EXPECT_EQ(page().m_thunkList.View()->SourceRow(0), 1);
  v->CloseFindBox();
  EXPECT_EQ(v->model()->rowCount(), 3);
}

TEST_F(ImportPageTest, NextLoadReplacesTheDescriptorsAndEmptiesTheThunks) {
  Load(dir.Write("a.exe", BuildPe(ImportsSpec(PE_32, kThree))));
  ClickDescriptor(0);
  Load(dir.Write("b.exe", BuildPe(ImportsSpec(PE_64, {{"ONLY.dll", {{"", 0, 16}, {"Named", 3, 0}}, false}}))));
  const Rows descriptors = ListRows(page().m_descriptorList);
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0][0], "ONLY.dll");
  EXPECT_TRUE(Thunks().empty());
  ClickDescriptor(0);
  const Rows thunks = Thunks();
  ASSERT_EQ(thunks.size(), 2u);
  EXPECT_EQ(thunks[0][1], "8000000000000010");  // the PE64 form
  EXPECT_EQ(thunks[1][3], "Named");

  // Without an import directory both lists stay empty and a click shows nothing.
  Load(dir.Write("c.exe", BuildPe(ThreeSectionSpec(PE_32))));
  EXPECT_EQ(page().m_descriptorList.GetItemCount(), 0);
  EXPECT_TRUE(page().m_thunkTexts.empty());
  ClickDescriptor(-1);
  EXPECT_TRUE(Thunks().empty());
}

TEST_F(ImportPageTest, CloseReleasesTheStoredTexts) {
  Load(dir.Write("a.exe", BuildPe(ImportsSpec(PE_32, kThree))));
  EXPECT_EQ(page().m_thunkTexts.size(), 3u);
  page().SendClose();
  EXPECT_TRUE(page().m_thunkTexts.empty());
  ASSERT_NE(page().GetSafeHwnd(), nullptr);  // the page itself stays for the next load
  page().ShowThunks(0);
  EXPECT_TRUE(Thunks().empty());
  Load(dir.Write("b.exe", BuildPe(ImportsSpec(PE_32, kThree))));
  page().ShowThunks(2);
  EXPECT_EQ(Thunks().size(), 3u);
}

}  // namespace
