// The report list: columns and items, bulk fills, widths, selection,
// NM_CLICK to the dialog and Ctrl+C, with Qt's model tester watching.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include "Dialog.h"
#include "GuiTestSupport.h"
#include "ListCtrl.h"
#include "ListContents.h"
#include "ListView.h"
#include "Resources.h"

namespace {

// The imports page template: two single-selection lists. Like the main
// window, it keeps Enter and Esc from its controls.
class ListHost : public CDialog {
 public:
  ListHost() : CDialog(IDD_IMPORT) {}
  CListCtrl m_upper;
  CListCtrl m_lower;
  std::vector<int> clicks;  // the selection seen at each NM_CLICK of the upper list
  int eaten = 0;

  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
      ++eaten;
      return TRUE;
    }
    return FALSE;
  }

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_DESCRIPTOR_LIST, m_upper);
    DDX_Control(pDX, IDC_THUNK_LIST, m_lower);
  }
  void OnClickUpper(NMHDR*, LRESULT* r) {
    clicks.push_back(m_upper.GetNextItem(-1, LVNI_SELECTED));
    *r = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ListHost, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_DESCRIPTOR_LIST, &ListHost::OnClickUpper)
END_MESSAGE_MAP()

class ListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(IDD_MAIN, nullptr));
    ASSERT_TRUE(host.Create(IDD_IMPORT, &parent));
    host.ShowWindow(SW_SHOW);
    parent.ShowWindow(SW_SHOW);
    tester = std::make_unique<QAbstractItemModelTester>(host.m_upper.View()->Model(),
                                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  // Gives w the keyboard focus in an active window.
  void FocusIn(QWidget* w) {
    parent.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.GetSafeHwnd()));
    w->setFocus();
  }
  CDialog parent;
  ListHost host;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

std::vector<std::string> Row(const CListCtrl& l, int i) { return ListRows(l).at(static_cast<size_t>(i)); }

TEST_F(ListCtrlTest, ColumnsItemsAndCells) {
  CListCtrl& l = host.m_upper;
  EXPECT_EQ(l.InsertColumn(1, "A"), 0);  // beyond the end: appended
  EXPECT_EQ(l.InsertColumn(5, "B"), 1);
  EXPECT_EQ(l.InsertColumn(0, "first"), 0);
  EXPECT_EQ(l.GetColumnTitle(0), "first");
  EXPECT_EQ(l.GetColumnTitle(2), "B");

  EXPECT_EQ(l.InsertItem(l.GetItemCount(), "a"), 0);
  EXPECT_TRUE(l.SetItemText(0, 1, "b"));
  EXPECT_FALSE(l.SetItemText(0, 3, "refused"));  // no such column
  EXPECT_FALSE(l.SetItemText(7, 0, "refused"));  // no such item
  EXPECT_EQ(l.InsertItem(0, "z"), 0);            // before the first
  EXPECT_EQ(Row(l, 0), (std::vector<std::string>{"z", "", ""}));
  EXPECT_EQ(Row(l, 1), (std::vector<std::string>{"a", "b", ""}));

  l.AppendRows({{"1", "2", "3", "dropped"}, {"x"}, {}});
  EXPECT_EQ(l.GetItemCount(), 5);
  EXPECT_EQ(Row(l, 2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Row(l, 3), (std::vector<std::string>{"x", "", ""}));
  EXPECT_EQ(Row(l, 4), (std::vector<std::string>{"", "", ""}));

  // A column inserted between existing ones keeps every row's cells in place.
  l.InsertColumn(1, "mid");
  EXPECT_EQ(Row(l, 1), (std::vector<std::string>{"a", "", "b", ""}));

  EXPECT_TRUE(l.DeleteAllItems());
  EXPECT_EQ(l.GetItemCount(), 0);
  EXPECT_EQ(l.GetColumnCount(), 4);  // columns stay
}

TEST_F(ListCtrlTest, UnboundControlDoesNothing) {
  CListCtrl loose;
  EXPECT_EQ(loose.InsertColumn(0, "A"), -1);
  EXPECT_EQ(loose.InsertItem(0, "a"), -1);
  EXPECT_EQ(loose.GetItemCount(), 0);
  EXPECT_EQ(loose.GetNextItem(-1, LVNI_SELECTED), -1);
  EXPECT_FALSE(loose.DeleteAllItems());
}

TEST_F(ListCtrlTest, AutoSizeFitsTheWidestCellAndTheTitleAndTheLastColumnTakesTheRest) {
  CListCtrl& l = host.m_upper;
  l.InsertColumn(0, "Name");
  l.InsertColumn(1, "A rather long title");
  l.InsertColumn(2, "Last");
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 500; ++i) rows.push_back({i == 321 ? "WWWWWWWWWWWWWWWWWW" : "iii", "x", "y"});
  rows.push_back({"中文名称中文名称中文名称中文名称中文名称", "x", "y"});
  l.AppendRows(std::move(rows));
  for (int c = 0; c < 3; ++c) l.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);

  const QFontMetrics fm = l.View()->fontMetrics();
  const QFontMetrics hm = l.View()->horizontalHeader()->fontMetrics();
  const int widest = std::max(fm.horizontalAdvance("WWWWWWWWWWWWWWWWWW"),
                              fm.horizontalAdvance(QStringLiteral("中文名称中文名称中文名称中文名称中文名称")));
  EXPECT_GE(l.GetColumnWidth(0), widest);
  EXPECT_LT(l.GetColumnWidth(0), widest + 40);
  EXPECT_GE(l.GetColumnWidth(1), hm.horizontalAdvance("A rather long title"));
  const int client = l.View()->width() - 2 * l.View()->frameWidth();
  EXPECT_GE(l.GetColumnWidth(0) + l.GetColumnWidth(1) + l.GetColumnWidth(2),
            client - l.View()->verticalScrollBar()->sizeHint().width() - 2);
}

TEST_F(ListCtrlTest, ClickNotifiesTheDialogWithTheClickedRowSelected) {
  CListCtrl& l = host.m_upper;
  l.InsertColumn(0, "A");
  l.AppendRows({{"r0"}, {"r1"}, {"r2"}});
  l.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
  ListView* v = l.View();
  const QPoint row1 = v->visualRect(v->model()->index(1, 0)).center();
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row1);
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->viewport()->height() - 3));  // no row there
  EXPECT_EQ(host.clicks, (std::vector<int>{1, -1}));
  // Keyboard moves change the selection without a click.
  l.SetItemState(0, TRUE);
  QTest::keyClick(v, Qt::Key_Down);
  EXPECT_EQ(host.clicks.size(), 2u);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
  // Single selection: one row at most.
  l.SetItemState(2, TRUE);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(l.GetNextItem(2, LVNI_SELECTED), -1);
}

TEST_F(ListCtrlTest, HomeEndAndTheFirstDownGoToRows) {
  CListCtrl& l = host.m_upper;
  l.InsertColumn(0, "A");
  l.InsertColumn(1, "B");
  l.AppendRows({{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}});
  ListView* v = l.View();
  // Focus by Tab gives a current cell without a selected row: the first Down
  // selects the first row, the next one the second.
  v->setCurrentIndex(v->model()->index(0, 0));
  v->clearSelection();
  ASSERT_EQ(l.GetNextItem(-1, LVNI_SELECTED), -1);
  QTest::keyClick(v, Qt::Key_Down);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 0);
  QTest::keyClick(v, Qt::Key_Down);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
  QTest::keyClick(v, Qt::Key_End);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 3);
  QTest::keyClick(v, Qt::Key_Home);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 0);
  // In the order shown: sorted down, End is the row shown last.
  v->ClickColumnTitle(0);
  v->ClickColumnTitle(0);
  QTest::keyClick(v, Qt::Key_End);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 0);
}

TEST_F(ListCtrlTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
  CListCtrl& l = host.m_upper;
  l.InsertColumn(0, "A");
  l.InsertColumn(1, "B");
  l.AppendRows({{"a0", "b0"}, {"a1", "名称,|"}});
  l.SetItemState(1, TRUE);
  QApplication::clipboard()->clear();
  QTest::keyClick(l.View(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a1\t名称,|\n"));
}

// The model rows in the order the view shows them.
std::vector<int> ShownRows(const ListView* v) {
  std::vector<int> rows;
  for (int r = 0; r < v->model()->rowCount(); ++r) rows.push_back(v->SourceRow(r));
  return rows;
}

void ClickTitle(ListView* v, int col) {
  QHeaderView* h = v->horizontalHeader();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 4, h->height() / 2));
}

TEST_F(ListCtrlTest, TitleClicksSortUpDownAndBackToTableOrderKeepingSelectionAndCopy) {
  CListCtrl& l = host.m_upper;
  for (const char* t : {"Name", "Value", "Hint"}) l.InsertColumn(l.GetColumnCount(), t);
  l.AppendRows({{"beta", "140000000  ", "0010"},
                {"Alpha", "00400000  ", "-"},
                {"gamma", "00001000  ", "0002"},
                {"alpha", "FFFFFFFFFFFFFFFF", "0001"},
                {"delta", "", "xyz"}});
  for (int c = 0; c < 3; ++c) l.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
  EXPECT_TRUE(l.SetColumnHex(1, TRUE));
  EXPECT_FALSE(l.SetColumnHex(3, TRUE));
  ListView* v = l.View();
  l.SetItemState(2, TRUE);

  ClickTitle(v, 1);  // a hexadecimal column: by value; the cell without one first
  EXPECT_EQ(ShownRows(v), (std::vector<int>{4, 2, 1, 0, 3}));
  ClickTitle(v, 1);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{3, 0, 1, 2, 4}));
  ClickTitle(v, 1);  // the third click: table order
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(v->horizontalHeader()->isSortIndicatorShown());

  ClickTitle(v, 0);  // text, letters in either case alike, ties in table order
  EXPECT_EQ(ShownRows(v), (std::vector<int>{1, 3, 0, 4, 2}));
  EXPECT_TRUE(v->horizontalHeader()->isSortIndicatorShown());
  ClickTitle(v, 2);  // not marked hexadecimal: the column sorts as text
  EXPECT_EQ(ShownRows(v), (std::vector<int>{1, 3, 2, 0, 4}));

  // Items keep their indexes: the selection, its text and Ctrl+C are the same row's.
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(l.GetItemText(2, 0), "gamma");
  QApplication::clipboard()->clear();
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("gamma\t00001000\t0002\n"));  // no padding

  // A refill keeps the sort.
  l.DeleteAllItems();
  l.AppendRows({{"b", "2", "1"}, {"a", "1", "3"}, {"c", "3", "2"}});
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 2, 1}));
}

// A deleted column takes its title, its cells and its kind with it; a sort by
// it gives way to the table order, a sort by a later column stays on it.
TEST_F(ListCtrlTest, DeleteColumnTakesItsCellsAndASortByIt) {
  CListCtrl& l = host.m_upper;
  for (const char* t : {"A", "B", "C"}) l.InsertColumn(l.GetColumnCount(), t);
  l.AppendRows({{"a1", "2", "z"}, {"a2", "1", "y"}, {"a3", "3", "x"}});
  EXPECT_TRUE(l.SetColumnHex(1, TRUE));
  ListView* v = l.View();
  ClickTitle(v, 2);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{2, 1, 0}));

  EXPECT_TRUE(l.DeleteColumn(0));
  EXPECT_EQ(ColumnTitles(l), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(Row(l, 0), (std::vector<std::string>{"2", "z"}));
  EXPECT_TRUE(v->Model()->IsHexColumn(0));
  EXPECT_FALSE(v->Model()->IsHexColumn(1));
  EXPECT_EQ(v->Proxy()->SortColumn(), 1);  // still C
  l.DeleteAllItems();
  l.AppendRows({{"1", "b"}, {"2", "c"}, {"3", "a"}});
  EXPECT_EQ(ShownRows(v), (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(v->horizontalHeader()->isSortIndicatorShown());

  EXPECT_TRUE(l.DeleteColumn(1));  // C, the sorted column
  EXPECT_EQ(v->Proxy()->SortColumn(), -1);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(v->horizontalHeader()->isSortIndicatorShown());
  EXPECT_FALSE(l.DeleteColumn(1));  // no such column
  EXPECT_TRUE(l.DeleteColumn(0));
  EXPECT_EQ(l.GetColumnCount(), 0);

  CListCtrl loose;  // no window: nothing to delete
  EXPECT_FALSE(loose.DeleteColumn(0));
}

// Ctrl+Shift+C and "复制全部" copy the titles and then the rows as they are
// shown (sorted, filtered), tab-separated, in their visible form without
// padding; "复制单元格" copies the cell under the mouse, "复制行" the row.
TEST_F(ListCtrlTest, CopyAllRowsShownAndTheCellUnderTheMouse) {
  CListCtrl& l = host.m_upper;
  for (const char* t : {"Name", "Value", "Hint"}) l.InsertColumn(l.GetColumnCount(), t);
  l.AppendRows({{"beta", "140000000  ", "0010"},
                {"Alpha\x1b[31m", "00400000  ", "-"},
                {"gamma", "00001000  ", "\t"},
                {"alpha", "FFFFFFFFFFFFFFFF", "0001"}});
  ListView* v = l.View();
  for (int c = 0; c < 3; ++c) l.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
  ClickTitle(v, 0);
  FocusIn(v);
  QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
  v->FindBox()->setText("ha");
  QTest::keyClick(v->FindBox(), Qt::Key_Return);
  QApplication::clipboard()->clear();
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Name\tValue\tHint\n"
                                                              "alpha\tFFFFFFFFFFFFFFFF\t0001\n"
                                                              "Alpha\\x1B[31m\t00400000\t-\n"));
  v->CloseFindBox();
  int written = 0;
  EXPECT_EQ(v->AllRowsText(&written).toStdString(), QStringLiteral("Name\tValue\tHint\n"
                                                     "alpha\tFFFFFFFFFFFFFFFF\t0001\n"
                                                     "Alpha\\x1B[31m\t00400000\t-\n"
                                                     "beta\t140000000\t0010\n"
                                                     "gamma\t00001000\t\\x09\n").toStdString());
  EXPECT_EQ(written, 4);

  // The context menu of a cell, opened by the mouse over "00001000  " (row 3
  // shown) while another row is selected.
  l.SetItemState(1, TRUE);
  const QRect cell = v->visualRect(v->model()->index(3, 1));
  QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), v->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(v->viewport(), &event);
  QMenu* menu = v->findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("复制行"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("复制全部"));
  EXPECT_EQ(actions[2]->text(), QStringLiteral("复制单元格"));
  EXPECT_EQ(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  QApplication::clipboard()->clear();
  actions[2]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("00001000"));
  actions[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Alpha\\x1B[31m\t00400000\t-\n"));
  menu->close();

  // Below the rows: no cell, and nothing selected, to copy.
  l.SetItemState(1, FALSE);
  std::unique_ptr<QMenu> none(v->MakeContextMenu(QModelIndex()));
  EXPECT_FALSE(none->actions()[0]->isEnabled());
  EXPECT_TRUE(none->actions()[1]->isEnabled());
  EXPECT_FALSE(none->actions()[2]->isEnabled());
}

// A copy of every row stops at kMostCopiedRows rows of a computed list and
// says how many it holds.
TEST_F(ListCtrlTest, CopyAllOfAHugeComputedListStopsAtItsLimit) {
  CListCtrl& l = host.m_lower;
  l.InsertColumn(0, "Row");
  constexpr int kRows = ListView::kMostCopiedRows + 3;
  l.View()->Model()->SetRowSource(kRows, [](int r) { return std::vector<std::string>{std::to_string(r) + " "}; });
  int written = 0;
  const QString text = l.View()->AllRowsText(&written);
  EXPECT_EQ(written, ListView::kMostCopiedRows);
  EXPECT_EQ(text.count(QLatin1Char('\n')), ListView::kMostCopiedRows + 1);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Row\n0\n1\n")));
  EXPECT_TRUE(text.endsWith(QString::number(ListView::kMostCopiedRows - 1) + QLatin1Char('\n')));
}

// A column is hexadecimal or text because it is marked so, not by the look of
// its cells: names such as "beef" sort as text, numbers of a text column too.
TEST_F(ListCtrlTest, ColumnKindsComeFromTheColumnNotFromItsCells) {
  CListCtrl& l = host.m_upper;
  for (const char* t : {"Name", "Value"}) l.InsertColumn(l.GetColumnCount(), t);
  l.AppendRows({{"cafe", "9"}, {"beef", "10"}, {"Ab", "A"}});
  ListView* v = l.View();
  ClickTitle(v, 0);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{2, 1, 0}));  // "Ab" < "beef" < "cafe" as text, not 0xAB < 0xBEEF < 0xCAFE
  ClickTitle(v, 1);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{1, 0, 2}));  // text: "10" < "9" < "A"
  l.SetColumnHex(1, TRUE);
  ClickTitle(v, 1);  // the second click: descending
  ClickTitle(v, 1);  // table order
  ClickTitle(v, 1);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 2, 1}));  // by value: 9 < 0xA < 0x10
}

TEST_F(ListCtrlTest, CtrlFFiltersTheRowsAndEscShowsThemAllAgain) {
  CListCtrl& l = host.m_upper;
  for (const char* t : {"Ordinal", "RVA", "Function Name"}) l.InsertColumn(l.GetColumnCount(), t);
  l.AppendRows({{"0001", "00001000", "ExitProcess"},
                {"0002", "00001010", "GetLastError"},
                {"0003", "00002000", "exitThread"},
                {"0004", "000020E0", "名称"}});
  ListView* v = l.View();
  FocusIn(v);
  QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
  QLineEdit* box = v->FindBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->hasFocus());
  EXPECT_LE(box->geometry().bottom(), v->height());  // inside the list, under the rows
  EXPECT_GE(box->geometry().top(), v->viewport()->geometry().bottom());
  EXPECT_GE(v->viewport()->geometry().top(), v->horizontalHeader()->geometry().bottom());  // the titles stay

  QTest::keyClicks(box, "EXIT");
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 2}));
  EXPECT_EQ(l.GetItemCount(), 4);  // the items are all still there
  box->setText("20");              // any cell
  EXPECT_EQ(ShownRows(v), (std::vector<int>{2, 3}));
  box->setText(QStringLiteral("名"));
  EXPECT_EQ(ShownRows(v), (std::vector<int>{3}));
  box->setText("exit");

  // Enter goes on to the rows found; a selection there is the item's own.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(v->hasFocus());
  QTest::keyClick(v, Qt::Key_Down);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);
  QApplication::clipboard()->clear();
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0003\t00002000\texitThread\n"));
  // An item filtered out of view cannot be selected.
  EXPECT_FALSE(l.SetItemState(1, TRUE));

  // Esc in the box closes it, even in a dialog that keeps Esc from its controls.
  QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(host.eaten, 0);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);
}

// Rows computed from a source: made only for the rows shown, found or
// copied, never held; a sort compares two of them at a time.
TEST_F(ListCtrlTest, ComputedRowsAreMadeOnlyWhenShownFoundOrCopied) {
  CListCtrl& l = host.m_lower;
  for (const char* t : {"Row", "Mark"}) l.InsertColumn(l.GetColumnCount(), t);
  int made = 0;
  constexpr int kRows = 1'000'000;
  l.View()->Model()->SetRowSource(kRows, [&made](int r) {
    ++made;
    return std::vector<std::string>{std::to_string(r), r % 100'000 == 7 ? "seven" : "x"};
  });
  ListView* v = l.View();
  ASSERT_EQ(l.GetItemCount(), kRows);
  for (int c = 0; c < 2; ++c) l.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
  v->grab();  // painted
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 2'000);
  EXPECT_EQ(l.GetItemText(0, 0), "0");
  EXPECT_EQ(l.GetItemText(kRows - 1, 0), "999999");
  EXPECT_EQ(l.GetItemText(kRows - 1, 1), "x");
  // Rows are not inserted or changed one by one among computed ones.
  EXPECT_EQ(l.InsertItem(0, "new"), -1);
  EXPECT_FALSE(l.SetItemText(0, 0, "changed"));

  // Neither sorted nor found: the view shows the model itself, no row mapping.
  EXPECT_FALSE(v->Proxied());
  FocusIn(v);
  QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
  v->FindBox()->setText("seven");
  EXPECT_TRUE(v->Proxied());
  EXPECT_EQ(ShownRows(v), (std::vector<int>{7, 100'007, 200'007, 300'007, 400'007, 500'007, 600'007, 700'007,
                                            800'007, 900'007}));
  l.SetItemState(300'007, TRUE);
  QApplication::clipboard()->clear();
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("300007\tseven\n"));
  const int width = l.GetColumnWidth(1);
  v->CloseFindBox();
  // Every row again, the same row selected and copied, the widths kept.
  EXPECT_FALSE(v->Proxied());
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 300'007);
  EXPECT_EQ(l.GetColumnWidth(1), width);
  QApplication::clipboard()->clear();
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("300007\tseven\n"));

  // Sorted as text ("1" < "10" < "2"), row r holding 11 - r.
  l.View()->Model()->SetRowSource(12, [](int r) { return std::vector<std::string>{std::to_string(11 - r), ""}; });
  ClickTitle(v, 0);
  EXPECT_TRUE(v->Proxied());
  EXPECT_EQ(ShownRows(v), (std::vector<int>{11, 10, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2}));
  ClickTitle(v, 0);
  EXPECT_EQ(ShownRows(v), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 10, 11}));
  ClickTitle(v, 0);
  EXPECT_FALSE(v->Proxied());
  EXPECT_EQ(ShownRows(v), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Emptied, the list holds rows of its own again.
  l.DeleteAllItems();
  EXPECT_EQ(l.InsertItem(0, "held"), 0);
  EXPECT_EQ(Row(l, 0), (std::vector<std::string>{"held", ""}));
}

TEST_F(ListCtrlTest, TabLeavesTheListAndArrowsMoveInside) {
  host.m_upper.InsertColumn(0, "A");
  host.m_upper.InsertColumn(1, "B");
  host.m_upper.AppendRows({{"a", "b"}, {"c", "d"}});
  host.m_lower.InsertColumn(0, "C");
  ListView* upper = host.m_upper.View();
  FocusIn(upper);
  host.m_upper.SetItemState(0, TRUE);
  QTest::keyClick(upper, Qt::Key_Right);  // a move inside the list
  EXPECT_TRUE(upper->hasFocus());
  QTest::keyClick(upper, Qt::Key_Tab);
  EXPECT_TRUE(host.m_lower.View()->hasFocus());
  QTest::keyClick(host.m_lower.View(), Qt::Key_Backtab);
  EXPECT_TRUE(upper->hasFocus());
}

TEST_F(ListCtrlTest, ExtendedStylesShowGridLines) {
  CListCtrl& l = host.m_lower;
  EXPECT_EQ(l.GetExtendedStyle(), 0u);
  EXPECT_FALSE(l.View()->showGrid());
  l.SetExtendedStyle(l.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(l.GetExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  EXPECT_TRUE(l.View()->showGrid());
  EXPECT_EQ(l.View()->selectionMode(), QAbstractItemView::SingleSelection);
}

}  // namespace
