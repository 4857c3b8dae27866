// The memory view window: one new window per dump, its own rows, three
// columns, owned by the main window, deleting itself once closed.
#include <QFontMetricsF>
#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>
#include <QScreen>

#include "ListView.h"
#include "format/PeParser.h"
#include "text/TableText.h"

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

// A dump made from bytes shows the rows of the dump text of the same bytes
// at the same place: the first row indented, the last short, the dumped
// separators whole in their cells.
TEST_F(MemoryDlgTest, RowsFromBytesAreTheRowsOfTheDumpText) {
  std::vector<uint8_t> mixed(37);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<uint8_t>(0x1A + i * 7);
  for (auto [at, b] : {std::pair<size_t, uint8_t>{0, ','}, {1, '|'}, {2, '\\'}, {3, 0x7F}, {4, 0x80}, {5, 0x1F}})
    mixed[at] = b;
  const struct {
    uint64_t start;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, std::vector<uint8_t>(16, 'Q')},  // one whole row
      {0x10, {0x4D}},                      // one byte
      {0x1008, mixed},                     // indented first row, short last one
      {0x7, std::vector<uint8_t>(0x40, 0x2C)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<uint8_t> file(c.start);
    file.insert(file.end(), c.bytes.begin(), c.bytes.end());
    CPeParser parser;
    parser.Attach(PE_NOT_EXECUTABLE, file.data(), file.size());
    const std::string text = parser.HexDumpText(file.data() + c.start, c.bytes.size());
    CMemoryDlg* fromText = CMemoryDlg::ShowDump(text);
    CMemoryDlg* fromBytes = CMemoryDlg::ShowDump(c.bytes, c.start);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(ListRows(fromBytes->m_list), ListRows(fromText->m_list));
    EXPECT_EQ(ListRows(fromBytes->m_list), ParseTable(text));
    EXPECT_EQ(ColumnTitles(fromBytes->m_list), ColumnTitles(fromText->m_list));
    EXPECT_EQ(fromBytes->m_list.GetColumnWidth(1), fromText->m_list.GetColumnWidth(1));
  }
  // Addresses past 4 GiB keep their high digits.
  CMemoryDlg* high = CMemoryDlg::ShowDump(std::vector<uint8_t>{1, 2}, 0x100000009);
  ASSERT_EQ(high->m_list.GetItemCount(), 1);
  EXPECT_EQ(high->m_list.GetItemText(0, 0), "100000000");
  EXPECT_EQ(high->m_list.GetItemText(0, 1), std::string(1 + 9 * 3 + 2, ' ') + "01 02 ");
  // No bytes: an empty window.
  CMemoryDlg* none = CMemoryDlg::ShowDump(std::span<const uint8_t>(), 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->m_list.GetItemCount(), 0);
}

// A dump's character column is one character a byte, not spelled out as a
// name is: a row holding DEL (which fonts draw as nothing) shows it as the
// glyph that stands for it, in one cell, as wide as a row without it; a copy
// is what is shown.
TEST_F(MemoryDlgTest, ARowHoldingDelIsAsWideAsTheOthers) {
  std::vector<uint8_t> bytes(32, 'A');
  for (size_t at : {0, 7, 15}) bytes[at] = 0x7F;
  CMemoryDlg* d = CMemoryDlg::ShowDump(bytes, 0x3C30);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_list.GetItemText(0, 2), "\x7F" "AAAAAA\x7F" "AAAAAAA\x7F");  // the cell holds the bytes' characters
  const QAbstractItemModel* m = d->m_list.View()->model();
  const QString del = m->data(m->index(0, 2)).toString(), plain = m->data(m->index(1, 2)).toString();
  EXPECT_EQ(del, QString::fromUtf8("⌂AAAAAA⌂AAAAAAA⌂"));
  EXPECT_EQ(plain, QStringLiteral("AAAAAAAAAAAAAAAA"));
  const QFontMetricsF fm(d->m_list.View()->font());
  EXPECT_EQ(fm.horizontalAdvance(del), fm.horizontalAdvance(plain));
  d->m_list.View()->selectRow(0);
  EXPECT_EQ(d->m_list.View()->SelectedRowsText().toStdString(),
            "00003C30\t 7F 41 41 41 41 41 41 7F - 41 41 41 41 41 41 41 7F\t⌂AAAAAA⌂AAAAAAA⌂\n");
}

// A large dump keeps its bytes, not its rows: the rows are made as they are
// shown, found or copied, and stay in address order.
TEST_F(MemoryDlgTest, ALargeDumpMakesItsRowsAsTheyAreShown) {
  std::vector<uint8_t> bytes(16 << 20, 0);
  bytes[0x123456] = 'Z';
  CMemoryDlg* d = CMemoryDlg::ShowDump(bytes, 0x400);
  ASSERT_NE(d, nullptr);
  bytes.assign(bytes.size(), 0xFF);  // the window keeps its own copy
  ListView* v = d->m_list.View();
  EXPECT_TRUE(v->Model()->HasRowSource());
  EXPECT_EQ(d->m_list.GetItemCount(), 1 << 20);
  EXPECT_EQ(d->m_list.GetItemText(0, 0), "00000400");
  EXPECT_EQ(d->m_list.GetItemText((1 << 20) - 1, 0), "010003F0");
  EXPECT_EQ(d->m_list.GetItemText(0x12345, 2), "......Z.........");
  EXPECT_FALSE(v->horizontalHeader()->sectionsClickable());
  EXPECT_FALSE(v->Proxied());  // no per-row mapping while nothing is found
  v->OpenFindBox();
  v->FindBox()->setText("Z");
  ASSERT_TRUE(v->Proxied());
  ASSERT_EQ(v->Proxy()->rowCount(), 1);
  EXPECT_EQ(v->SourceRow(0), 0x12345);
  v->selectRow(0);
  EXPECT_EQ(v->SelectedRowsText().toStdString(),
            "00123850\t 00 00 00 00 00 00 5A 00 - 00 00 00 00 00 00 00 00\t......Z.........\n");
  // The box closed, every row is shown again and the row found stays selected.
  v->CloseFindBox();
  EXPECT_FALSE(v->Proxied());
  EXPECT_EQ(d->m_list.GetNextItem(-1, LVNI_SELECTED), 0x12345);
  EXPECT_EQ(v->currentIndex().row(), 0x12345);
  EXPECT_EQ(v->SelectedRowsText().toStdString(),
            "00123850\t 00 00 00 00 00 00 5A 00 - 00 00 00 00 00 00 00 00\t......Z.........\n");
}

// Every row of a dump selected (Ctrl+A), or "复制全部": the copy stops at
// ListView::kMostCopiedRows rows, the first ones, without a list of the rows.
TEST_F(MemoryDlgTest, CopiesOfAHugeDumpStopAtTheirLimit) {
  const std::vector<uint8_t> bytes((size_t{ListView::kMostCopiedRows} + 2) * 16, 0x41);
  CMemoryDlg* d = CMemoryDlg::ShowDump(bytes, 0);
  ASSERT_NE(d, nullptr);
  ListView* v = d->m_list.View();
  v->selectAll();
  int written = 0;
  const QString selected = v->SelectedRowsText(&written);
  EXPECT_EQ(written, ListView::kMostCopiedRows);
  EXPECT_TRUE(selected.startsWith(QStringLiteral("00000000\t 41 41 41 41 41 41 41 41 - 41 41 41 41 41 41 41 41\tAAAAAAAAAAAAAAAA\n")));
  const QString all = v->AllRowsText(&written);
  EXPECT_EQ(written, ListView::kMostCopiedRows);
  EXPECT_TRUE(all.startsWith(QStringLiteral("Addr.\t 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F\t\n00000000\t")));
  EXPECT_TRUE(all.endsWith(QStringLiteral("00FFFFF0\t 41 41 41 41 41 41 41 41 - 41 41 41 41 41 41 41 41\tAAAAAAAAAAAAAAAA\n")));
}

// A dump of the image reads its bytes in place: loading another file closes
// the dumps of the old one, text dumps too, and so does closing the main
// window; later dumps show the new file.
TEST_F(MemoryDlgTest, LoadingAnotherFileOrClosingTheMainWindowClosesTheDumps) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  Press(dlg.m_sectionPage, IDC_DUMP_SECTIONS);
  ASSERT_EQ(DumpWindows().size(), 1u);
  const std::vector<std::string> sections = DumpAddresses(*DumpWindows()[0]);
  Press(dlg.m_infoPage, IDC_DUMP_DOS_HEADER);
  Press(dlg.m_infoPage, IDC_DUMP_FILE_HEADER);
  CMemoryDlg::ShowDump("0,1|");
  ASSERT_EQ(DumpWindows().size(), 4u);

  Load(dir.Write("b.exe", BuildPe(ThreeSectionSpec(PE_64))));
  EXPECT_TRUE(DumpWindows().empty());
  FlushDeletes();
  EXPECT_EQ(OpenDumpWindows(), 0);
  Press(dlg.m_sectionPage, IDC_DUMP_SECTIONS);
  ASSERT_EQ(DumpWindows().size(), 1u);
  EXPECT_NE(DumpAddresses(*DumpWindows()[0]), sections);  // the PE64 section table lies further on

  Press(dlg.m_infoPage, IDC_DUMP_DOS_HEADER);
  ASSERT_EQ(DumpWindows().size(), 2u);
  dlg.GetSafeHwnd()->close();
  EXPECT_TRUE(DumpWindows().empty());
  FlushDeletes();
  EXPECT_EQ(OpenDumpWindows(), 0);
}

// A dump of an area of the loaded file is titled with the area and the file;
// the same ">>>" again brings that window to the front, another area opens
// another window. Ctrl+W closes one, as Esc does.
TEST_F(MemoryDlgTest, AnAreasDumpIsTitledAndOpensOnce) {
  Load(dir.Write("shell32.dll", BuildPe(ThreeSectionSpec(PE_64))));
  dlg.ShowWindow(SW_SHOW);
  Press(dlg.m_infoPage, IDC_DUMP_NT_HEADERS);
  ASSERT_EQ(DumpWindows().size(), 1u);
  CMemoryDlg* nt = DumpWindows()[0];
  EXPECT_EQ(nt->GetSafeHwnd()->windowTitle(), QStringLiteral("NT 头 — shell32.dll"));
  EXPECT_EQ(nt->Area(), "NT 头");

  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  Press(dlg.m_infoPage, IDC_DUMP_NT_HEADERS);
  ASSERT_EQ(DumpWindows().size(), 1u);  // the same window, to the front
  EXPECT_TRUE(WaitUntil([&] { return nt->GetSafeHwnd()->isActiveWindow(); }));

  const struct {
    CDialog* page;
    int button;
    const char* title;
  } areas[] = {
      {&dlg.m_infoPage, IDC_DUMP_DOS_HEADER, "DOS 头 — shell32.dll"},
      {&dlg.m_infoPage, IDC_DUMP_FILE_HEADER, "文件头 — shell32.dll"},
      {&dlg.m_infoPage, IDC_DUMP_OPTIONAL_HEADER, "可选头 — shell32.dll"},
      {&dlg.m_sectionPage, IDC_DUMP_SECTIONS, "节表 — shell32.dll"},
      {&dlg.m_dataDicPage, IDC_DUMP_DIRECTORIES, "数据目录 — shell32.dll"},
  };
  for (const auto& a : areas) {
    Press(*a.page, a.button);
    Press(*a.page, a.button);
  }
  std::vector<QString> titles;
  for (CMemoryDlg* d : DumpWindows()) titles.push_back(d->GetSafeHwnd()->windowTitle());
  EXPECT_EQ(titles.size(), std::size(areas) + 1);
  for (const auto& a : areas) EXPECT_EQ(std::count(titles.begin(), titles.end(), QString::fromUtf8(a.title)), 1) << a.title;

  // A dump of no named area keeps the window's own title.
  CMemoryDlg* plain = CMemoryDlg::ShowDump("0,1|");
  EXPECT_EQ(plain->GetSafeHwnd()->windowTitle(), QStringLiteral("查看内存"));

  // Ctrl+W and Esc close one window each.
  QTest::keyClick(nt->m_list.View(), Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(plain->m_list.View(), Qt::Key_Escape);
  FlushDeletes();
  EXPECT_EQ(DumpWindows().size(), std::size(areas));
  Press(dlg.m_infoPage, IDC_DUMP_NT_HEADERS);  // closed: a new one opens
  EXPECT_EQ(DumpWindows().size(), std::size(areas) + 1);
}

// Over a maximised main window (no room beside it) dumps cascade: each a step
// from the last, all on the screen.
TEST_F(MemoryDlgTest, DumpsCascadeOverAMaximisedMainWindow) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  QWidget* main = dlg.GetSafeHwnd();
  main->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return main->isMaximized(); }));
  const QRect screen = main->screen()->availableGeometry();
  ASSERT_TRUE(WaitUntil([&] { return main->width() >= screen.width() * 9 / 10; }));
  for (int id : {IDC_DUMP_DOS_HEADER, IDC_DUMP_FILE_HEADER, IDC_DUMP_OPTIONAL_HEADER, IDC_DUMP_NT_HEADERS})
    Press(dlg.m_infoPage, id);
  Press(dlg.m_sectionPage, IDC_DUMP_SECTIONS);
  const std::vector<CMemoryDlg*> dumps = DumpWindows();
  ASSERT_EQ(dumps.size(), 5u);
  std::vector<QPoint> places;
  for (CMemoryDlg* d : dumps) {
    const QRect g = d->GetSafeHwnd()->geometry();
    EXPECT_TRUE(screen.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_LT(g.height(), screen.height());
    places.push_back(g.topLeft());
  }
  std::sort(places.begin(), places.end(), [](const QPoint& a, const QPoint& b) {
    return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y());
  });
  EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end());  // no two on one spot
}

}  // namespace
