// The memory view window: one new window per dump, its own rows, three
// columns, owned by the main window, deleting itself once closed.
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>

#include "ListView.h"

#include "PageTestSupport.h"

namespace {

int OpenDumpWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("查看内存")) ++n;
  return n;
}

using MemoryDlgTest = PageTest;

TEST_F(MemoryDlgTest, EveryDumpOpensOneMoreWindowWithItsOwnRows) {
  std::string text = "00000000,4D 5A 90 00,MZ..|00000010,B8 00,..|";
  CMemoryDlg* a = CMemoryDlg::ShowDump(text);
  text = "changed,later|";
  CMemoryDlg* b = CMemoryDlg::ShowDump("00000000,4D 5A 90 00,MZ..|00000010,B8 00,..|");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(OpenDumpWindows(), 2);
  for (CMemoryDlg* d : {a, b}) {
    EXPECT_EQ(d->GetSafeHwnd()->parentWidget(), dlg.GetSafeHwnd());
    ASSERT_EQ(d->m_list.GetColumnCount(), 3);
    EXPECT_EQ(d->m_list.GetColumnTitle(0), "Addr.");
    EXPECT_EQ(d->m_list.GetColumnTitle(1), " 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(d->m_list.GetColumnTitle(2), "");
    ASSERT_EQ(d->m_list.GetItemCount(), 2);
    EXPECT_EQ(d->m_list.GetItemText(0, 0), "00000000");
    EXPECT_EQ(d->m_list.GetItemText(1, 2), "..");
    EXPECT_EQ(d->m_list.GetExtendedStyle(), 0u);
    EXPECT_FALSE(d->GetSafeHwnd()->windowIcon().isNull());
  }
}

TEST_F(MemoryDlgTest, CloseBoxEscapeAndEnterEachCloseOneWindow) {
  CMemoryDlg* a = CMemoryDlg::ShowDump("0,1|");
  CMemoryDlg* b = CMemoryDlg::ShowDump("0,1|");
  CMemoryDlg* c = CMemoryDlg::ShowDump("0,1|");
  CMemoryDlg::ShowDump("0,1|");
  ASSERT_EQ(OpenDumpWindows(), 4);
  a->GetSafeHwnd()->close();
  QTest::keyClick(b->GetSafeHwnd(), Qt::Key_Escape);
  QTest::keyClick(c->GetSafeHwnd(), Qt::Key_Return);
  FlushDeletes();
  EXPECT_EQ(OpenDumpWindows(), 1);
  // The last one is destroyed with the main window and deletes itself; the
  // sanitizer build checks that nothing is left or freed twice.
  dlg.DestroyWindow();
  FlushDeletes();
  EXPECT_EQ(OpenDumpWindows(), 0);
}

TEST_F(MemoryDlgTest, BytesStandUnderTheirTitlesInAWindowThatGrows) {
  CMemoryDlg* d = CMemoryDlg::ShowDump("00000000, 4D 5A 90 00 03 00 00 00 - 04 00 00 00 FF FF 00 00,MZ..............|"
                                       "00000010, 00 00 00 00 40,....@|");
  ASSERT_NE(d, nullptr);
  ListView* v = d->m_list.View();
  EXPECT_TRUE(QFontInfo(v->font()).fixedPitch());
  EXPECT_EQ(v->horizontalHeader()->font(), v->font());  // the titles too
  EXPECT_TRUE(v->horizontalHeader()->isVisible());
  EXPECT_GE(v->viewport()->geometry().top(), v->horizontalHeader()->geometry().bottom());
  // Resizable from the template's size up; the rows whole when the screen allows.
  QWidget* w = d->GetSafeHwnd();
  EXPECT_EQ(w->minimumSize(), d->Units().Rect(0, 0, 346, 119).size());
  EXPECT_GT(w->maximumWidth(), w->minimumWidth());
  int columns = 0;
  for (int c = 0; c < d->m_list.GetColumnCount(); ++c) columns += d->m_list.GetColumnWidth(c);
  if (w->screen()->availableGeometry().width() * 9 / 10 > columns + 60) {
    EXPECT_GE(v->viewport()->width(), columns);
  }
  const QSize list = v->size();
  w->resize(w->size() + QSize(100, 80));
  EXPECT_EQ(v->size(), list + QSize(100, 80));
}

TEST_F(MemoryDlgTest, EmptyTextOpensAnEmptyWindow) {
  CMemoryDlg* d = CMemoryDlg::ShowDump("");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_list.GetItemCount(), 0);
  EXPECT_EQ(d->m_list.GetColumnCount(), 3);
}

}  // namespace
