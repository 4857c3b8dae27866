// CMyListCtrl reading column specs and table text, escaping included.
#include <gtest/gtest.h>

#include "ColumnSpecCases.h"
#include "Dialog.h"
#include "GuiTestSupport.h"
#include "ListContents.h"
#include "ListView.h"
#include "MyListCtrl.h"
#include "Resources.h"

namespace {

// The sections page template: one single-selection list.
class ListPage : public CDialog {
 public:
  // The tests use m_list only after Create has succeeded, when the DDX_Control call below ties it
  // to the IDC_SECTION_LIST control.
  ListPage() : CDialog(IDD_SECTION) {}
  CMyListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_SECTION_LIST, m_list); }
};

class MyListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main dialog is created first because the page is created with it as parent; a failed
    // ASSERT here stops the test before its body runs.
    ASSERT_TRUE(parent.Create(IDD_MAIN, nullptr));
    ASSERT_TRUE(page.Create(IDD_SECTION, &parent));
  }
  std::vector<std::string> TitlesOf() const { return ColumnTitles(page.m_list); }
  Rows ItemsOf() const { return ListRows(page.m_list); }
  CDialog parent;
  ListPage page;
};

using Items = std::vector<std::vector<std::string>>;

TEST_F(MyListCtrlTest, ColumnSpecs) {
  for (const ColumnSpecCase& c : kColumnSpecCases) {
    // Each case gets a new page because SetRows adds to what the list already holds, so rows from
    // an earlier case would otherwise carry over.
    ListPage fresh;
    ASSERT_TRUE(fresh.Create(IDD_SECTION, &parent));
    fresh.m_list.SetColumns(c.spec);
    EXPECT_EQ(ColumnTitles(fresh.m_list), c.titles) << c.spec;
  }
}

TEST_F(MyListCtrlTest, TableTextRowsAndCells) {
  struct Case {
    const char* spec;
    const char* text;
    // The expected cells of each row, one string per column in column order.
    Items items;
  } cases[] = {
      {"A|B", "a,b|c,d|", {{"a", "b"}, {"c", "d"}}},
      {"A|B", "", {}},
      {"A", "|", {{""}}},
      {"A", "x||y|", {{"x"}, {""}, {"y"}}},
      {"A|B", "a,b,c|", {{"a", "b"}}},                     // a cell without a column is dropped
      {"A|B|C", "a|a,,c|", {{"a", "", ""}, {"a", "", "c"}}},  // missing cells stay empty
      {"A|B", "x\\,y,z\\|w|", {{"x,y", "z|w"}}},            // escaped separators are text
      {"A|B", "a\\\\,b|", {{"a\\", "b"}}},
      {"A", "a|b", {{"a"}, {"b"}}},                         // an unterminated rest is one more row
  };
  for (const Case& c : cases) {
    ListPage fresh;
    ASSERT_TRUE(fresh.Create(IDD_SECTION, &parent));
    fresh.m_list.SetColumns(c.spec);
    fresh.m_list.SetRows(c.text);
    EXPECT_EQ(ListRows(fresh.m_list), c.items) << c.text;
  }
}

TEST_F(MyListCtrlTest, AddRowAndSecondSetRowsAppend) {
  CMyListCtrl& l = page.m_list;
  l.SetColumns("名称|V Addr.");
  // AddRow takes one row without a trailing separator and keeps the spaces in its cells; an empty
  // string still adds a row with an empty cell for each column.
  l.AddRow(".text  ,00001000");
  l.AddRow("");
  // The second SetRows adds its rows after the first call's rows instead of replacing them.
  l.SetRows("a,1|");
  l.SetRows("b,2|");
  EXPECT_EQ(ItemsOf(), (Items{{".text  ", "00001000"}, {"", ""}, {"a", "1"}, {"b", "2"}}));
}

TEST_F(MyListCtrlTest, AutoSizeOnTheEmptyListFitsTitlesAndTheLastTakesTheRest) {
  CMyListCtrl& l = page.m_list;
  l.SetColumns("名称|RVA|Size");
  l.AutoSizeColumns();
  const QFontMetrics hm = l.View()->fontMetrics();
  EXPECT_GE(l.GetColumnWidth(0), hm.horizontalAdvance(QStringLiteral("名称")));
  // The upper bound fails if the first column were also given the spare width, which belongs only
  // to the last column.
  EXPECT_LT(l.GetColumnWidth(0), 4 * hm.horizontalAdvance(QStringLiteral("名称")));
  // The client width is the view's width less the frame on both sides, and the three column widths
  // must add up to exactly this value.
  const int client = l.View()->width() - 2 * l.View()->frameWidth();
  EXPECT_EQ(l.GetColumnWidth(0) + l.GetColumnWidth(1) + l.GetColumnWidth(2), client);
  // The empty text still sizes the columns.
  l.SetColumnWidth(0, 3);
  // Setting empty text still re-sizes the columns, so the width of 3 grows back to at least the
  // title's width.
  l.SetRows("");
  EXPECT_GT(l.GetColumnWidth(0), 3);
}

TEST_F(MyListCtrlTest, SelectedIndex) {
  CMyListCtrl& l = page.m_list;
  EXPECT_EQ(l.GetSelectedIndex(), -1);  // empty list
  l.SetColumns("A");
  l.SetRows("a|b|c|");
  EXPECT_EQ(l.GetSelectedIndex(), -1);  // nothing selected
  // SetItemState with TRUE selects row 2, the third row, "c".
  l.SetItemState(2, TRUE);
  EXPECT_EQ(l.GetSelectedIndex(), 2);
  l.DeleteAllItems();
  EXPECT_EQ(l.GetSelectedIndex(), -1);
}

}  // namespace
