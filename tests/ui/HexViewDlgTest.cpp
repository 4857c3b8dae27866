// The whole-file hex view: its rows, go to an offset or an RVA, find bytes and
// text both ways, the structure under the cursor, opening it from the pages'
// rows and the main window's key, and its following the loaded file.
#include <QAbstractButton>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cstring>

#include "HexView.h"
#include "HexViewDlg.h"
#include "PageTestSupport.h"

namespace {

using Cells = std::array<std::string, 3>;

class HexViewDlgTest : public PageTest {
 protected:
  void TearDown() override {
    if (CHexViewDlg* v = dlg.HexViewWindow()) v->DestroyWindow();
    FlushDeletes();
    PageTest::TearDown();
  }
  CHexViewDlg& Open(uint64_t offset = 0) {
    dlg.OpenHexView(offset);
    CHexViewDlg* v = dlg.HexViewWindow();
    EXPECT_NE(v, nullptr);
    return *v;
  }
  static void Type(CHexViewDlg& v, int id, const std::string& text) {
    auto* e = qobject_cast<QLineEdit*>(v.GetDlgItem(id)->GetSafeHwnd());
    ASSERT_NE(e, nullptr);
    e->setText(QString::fromStdString(text));
  }
  static void Check(CHexViewDlg& v, int id, bool on) {
    qobject_cast<QAbstractButton*>(v.GetDlgItem(id)->GetSafeHwnd())->setChecked(on);
  }
  static std::string Message(CHexViewDlg& v) { return v.GetDlgItemText(IDC_HEX_MESSAGE); }
  // Finds what the find box holds (as hex, text or UTF-16LE) and runs the search to its end.
  static void FindAll(CHexViewDlg& v, const std::string& text, bool forward, bool asText = false, bool utf16 = false) {
    Type(v, IDC_HEX_FIND_TEXT, text);
    Check(v, IDC_HEX_FIND_AS_TEXT, asText);
    Check(v, IDC_HEX_FIND_UTF16, utf16);
    Press(v, forward ? IDC_HEX_FIND_NEXT : IDC_HEX_FIND_PREV);
    for (int i = 0; i < 1000 && v.Searching(); ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(v.Searching());
  }
};

// ThreeSectionSpec with a short last row of 5 bytes ("ENDIT") after the
// sections, and "Quillet" in UTF-16LE in .data.
PeSpec HexSpec() {
  PeSpec spec = ThreeSectionSpec();
  spec.fileSize = 0xA05;
  spec.patch = [](std::vector<uint8_t>& b) {
    std::memcpy(&b[0xA00], "ENDIT", 5);
    const char16_t text[] = u"Quillet";
    std::memcpy(&b[0x900], text, 14);
  };
  return spec;
}

TEST_F(HexViewDlgTest, RowsOfTheWholeFileAndTheStructureUnderTheCursor) {
  Load(dir.Write("a.exe", BuildPe(HexSpec())));
  CHexViewDlg& v = Open();
  EXPECT_EQ(v.GetSafeHwnd()->windowTitle().toStdString(), "十六进制 — a.exe");
  EXPECT_TRUE(v.IsWindowVisible());
  HexView* view = v.View();
  ASSERT_EQ(view->Bytes().size(), 0xA05u);
  EXPECT_EQ(view->Bytes().data(), dlg.m_pFile->Base());  // read in place
  EXPECT_EQ(view->RowCount(), 0xA1u);
  EXPECT_EQ(view->RowCells(0), (Cells{"00000000", " 4D 5A 90 00 03 00 00 00 - 04 00 00 00 FF FF 00 00 ", "MZ.............."}));
  EXPECT_EQ(view->RowCells(8), (Cells{"00000080", " 50 45 00 00 4C 01 03 00 - 05 CD 24 50 00 00 00 00 ", "PE..L.....$P...."}));
  EXPECT_EQ(view->RowCells(0xA0), (Cells{"00000A00", " 45 4E 44 49 54 ", "ENDIT"}));
  EXPECT_EQ(view->RowCells(0xA1), Cells{});
  EXPECT_EQ(view->Cursor(), 0u);
  EXPECT_EQ(v.GetDlgItemText(IDC_HEX_WHERE), "偏移 00000000 / 00000A05  DOS 头");

  // The cursor moves with the keys; the status line follows it.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(view->Cursor(), 0x11u);
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->Cursor(), 0xA04u);
  EXPECT_EQ(v.GetDlgItemText(IDC_HEX_WHERE), "偏移 00000A04 / 00000A05  附加数据 + 00000004");
  EXPECT_GE(view->TopRow() + static_cast<uint64_t>(view->VisibleRows()), 0xA1u);  // scrolled to it
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view->Cursor(), 0u);
  EXPECT_EQ(view->TopRow(), 0u);
}

TEST_F(HexViewDlgTest, GoesToAnOffsetOrAnRvaAndSaysWhenItCannot) {
  Load(dir.Write("a.exe", BuildPe(HexSpec())));
  CHexViewDlg& v = Open();
  const struct {
    const char* input;
    int button;
    uint64_t cursor;  // after it
    const char* message;
  } cases[] = {
      {"0x 410", IDC_HEX_GOTO_OFFSET, 0x410, ""},
      {" a04 ", IDC_HEX_GOTO_OFFSET, 0xA04, ""},
      {"A05", IDC_HEX_GOTO_OFFSET, 0xA04, "偏移 00000A05 超出文件末尾（文件大小 00000A05）"},
      {"2010", IDC_HEX_GOTO_RVA, 0x610, "RVA 00002010 → 偏移 00000610"},
      {"0x40", IDC_HEX_GOTO_RVA, 0x40, "RVA 00000040 → 偏移 00000040"},  // in the headers: itself
      {"9000", IDC_HEX_GOTO_RVA, 0x40, "RVA 00009000 不在任何区段中（不在文件里）"},
      {"xyz", IDC_HEX_GOTO_OFFSET, 0x40, "请输入十六进制数（可带 0x）"},
  };
  for (const auto& c : cases) {
    Type(v, IDC_HEX_GOTO_TEXT, c.input);
    Press(v, c.button);
    EXPECT_EQ(v.View()->Cursor(), c.cursor) << c.input;
    EXPECT_EQ(Message(v), c.message) << c.input;
  }
  v.GoToOffset(0x610);
  EXPECT_EQ(v.GetDlgItemText(IDC_HEX_WHERE), "偏移 00000610 / 00000A05  区段 .rdata + 00000010");
  // Enter in the box goes to the offset, Shift+Enter to the RVA.
  auto* box = v.GetDlgItem(IDC_HEX_GOTO_TEXT)->GetSafeHwnd();
  Type(v, IDC_HEX_GOTO_TEXT, "420");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(v.View()->Cursor(), 0x420u);
  Type(v, IDC_HEX_GOTO_TEXT, "3000");
  QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(v.View()->Cursor(), 0x800u);
}

TEST_F(HexViewDlgTest, FindsHexBytesAndTextBothWaysFromTheCursor) {
  Load(dir.Write("a.exe", BuildPe(HexSpec())));
  CHexViewDlg& v = Open();
  HexView* view = v.View();
  FindAll(v, "50 45 00 00", true);
  EXPECT_EQ(view->Cursor(), 0x80u);
  EXPECT_EQ(view->HighlightLength(), 4u);
  EXPECT_EQ(Message(v), "找到：偏移 00000080");
  FindAll(v, "504500 00", true);  // on to the next: there is none
  EXPECT_EQ(Message(v), "未找到");
  EXPECT_EQ(view->Cursor(), 0x80u);

  FindAll(v, ".rdata", true, true);
  EXPECT_EQ(view->Cursor(), 0x1A0u);
  FindAll(v, "Quillet", true, true, true);  // UTF-16LE
  EXPECT_EQ(view->Cursor(), 0x900u);
  EXPECT_EQ(view->HighlightLength(), 14u);
  FindAll(v, "454E444954", true);  // the file's last bytes
  EXPECT_EQ(view->Cursor(), 0xA00u);
  FindAll(v, "4D5A", false);  // backward from there
  EXPECT_EQ(view->Cursor(), 0u);
  FindAll(v, "4D5A", false);  // nothing before the first byte
  EXPECT_EQ(Message(v), "未找到");
  FindAll(v, "4D5", true);
  EXPECT_EQ(Message(v), "请输入十六进制字节，如 4D 5A 90");
  FindAll(v, "", true, true);
  EXPECT_EQ(Message(v), "请输入要查找的文本");
}

TEST_F(HexViewDlgTest, KeysOpenFindAndCloseIt) {
  Load(dir.Write("a.exe", BuildPe(HexSpec())));
  dlg.ShowWindow(SW_SHOW);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  QWidget* mainFocus = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.GetSafeHwnd();
  QTest::keyClick(mainFocus, Qt::Key_H, Qt::ControlModifier);
  CHexViewDlg* v = dlg.HexViewWindow();
  ASSERT_NE(v, nullptr);
  QWidget* w = v->GetSafeHwnd();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QApplication::setActiveWindow(w);  // the offscreen platform leaves the main window active
  v->View()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), v->View());

  QTest::keyClick(v->View(), Qt::Key_F, Qt::ControlModifier);

  QWidget* find = v->GetDlgItem(IDC_HEX_FIND_TEXT)->GetSafeHwnd();
  EXPECT_EQ(QApplication::focusWidget(), find);
  QTest::keyClicks(find, "00 00");
  QTest::keyClick(find, Qt::Key_Return);
  const uint64_t first = v->View()->Cursor();
  EXPECT_EQ(first, 5u);
  QTest::keyClick(find, Qt::Key_F3);
  EXPECT_GT(v->View()->Cursor(), first);
  QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(v->View()->Cursor(), first);
  QTest::keyClick(find, Qt::Key_G, Qt::ControlModifier);  // from the find box
  EXPECT_EQ(QApplication::focusWidget(), v->GetDlgItem(IDC_HEX_GOTO_TEXT)->GetSafeHwnd());

  // Ctrl+H again raises the same window, where it was.
  QApplication::setActiveWindow(dlg.GetSafeHwnd());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.GetSafeHwnd(), Qt::Key_H,
                  Qt::ControlModifier);
  EXPECT_EQ(dlg.HexViewWindow(), v);
  EXPECT_EQ(v->View()->Cursor(), first);

  QApplication::setActiveWindow(w);
  v->View()->setFocus();
  QTest::keyClick(v->View(), Qt::Key_W, Qt::ControlModifier);
  FlushDeletes();
  EXPECT_EQ(dlg.HexViewWindow(), nullptr);
  Open();
  QApplication::setActiveWindow(dlg.HexViewWindow()->GetSafeHwnd());
  dlg.HexViewWindow()->View()->setFocus();
  QTest::keyClick(dlg.HexViewWindow()->View(), Qt::Key_Escape);
  FlushDeletes();
  EXPECT_EQ(dlg.HexViewWindow(), nullptr);
  EXPECT_TRUE(dlg.IsWindowVisible());
}

TEST_F(HexViewDlgTest, OpensFromASectionRowAtItsRawData) {
  PeSpec spec = HexSpec();
  spec.sections[2].sizeOfRawData = 0;  // .data: no bytes in the file
  Load(dir.Write("a.exe", BuildPe(spec)));
  ShowTab(1);
  dlg.ShowWindow(SW_SHOW);
  ListView* list = dlg.m_sectionPage.m_list.View();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  CHexViewDlg* v = dlg.HexViewWindow();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->View()->Cursor(), 0x600u);

  // Enter on another row: the same window, at that section.
  list->setFocus();
  dlg.m_sectionPage.m_list.SetItemState(0, TRUE);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dlg.HexViewWindow(), v);
  EXPECT_EQ(v->View()->Cursor(), 0x400u);

  dlg.m_sectionPage.m_list.SetItemState(2, TRUE);
  EXPECT_TRUE(dlg.m_sectionPage.OpenSelectedInHexView());
  EXPECT_EQ(v->View()->Cursor(), 0x800u);
  EXPECT_EQ(Message(*v), "区段 .data 在文件中没有数据（SizeOfRawData 为 0）");
}

TEST_F(HexViewDlgTest, OpensFromRelocationBlocksResourcesAndTheConverter) {
  PeSpec spec = ResourceRelocSpec(PE_32);
  spec.relocations = {{0x1000, {0x3010}}, {0x3000, {0x3008}}};
  spec.resources = {{{16, {}}, {1, {}}, 1033, std::vector<uint8_t>(40, 0xAB), 0}};
  Load(dir.Write("a.exe", BuildPe(spec)));

  CRelocPage& reloc = dlg.m_relocPage;
  reloc.m_blockList.SetItemState(1, TRUE);
  EXPECT_TRUE(reloc.OpenSelectedInHexView());
  ASSERT_NE(dlg.HexViewWindow(), nullptr);
  EXPECT_EQ(dlg.HexViewWindow()->View()->Cursor(), reloc.m_table.blocks[1].fileOffset);
  EXPECT_EQ(reloc.m_table.blocks[1].fileOffset, 0x1A0Au);

  CResourcePage& res = dlg.m_resourcePage;
  ASSERT_TRUE(res.SelectResource("VERSION"));
  res.m_dataList.SetItemState(0, TRUE);
  EXPECT_TRUE(res.OpenSelectedInHexView());
  const auto offset = res.m_resources.nodes[res.m_rowNodes[0]].data.fileOffset;
  ASSERT_TRUE(offset);
  EXPECT_EQ(dlg.HexViewWindow()->View()->Cursor(), *offset);
  EXPECT_EQ(dlg.HexViewWindow()->View()->Bytes()[*offset], 0xAB);

  CDataDicPage& dd = dlg.m_dataDicPage;
  EXPECT_FALSE(dd.OpenConvertedInHexView());  // nothing converted yet
  dd.SetDlgItemText(IDC_RVA, "3008");
  Press(dd, IDC_CONVERT);
  EXPECT_TRUE(dd.OpenConvertedInHexView());
  EXPECT_EQ(dlg.HexViewWindow()->View()->Cursor(), 0x808u);
}

TEST_F(HexViewDlgTest, FollowsTheLoadedFileAndClosesWithIt) {
  Load(dir.Write("a.exe", BuildPe(HexSpec())));
  CHexViewDlg* v = &Open(0x410);
  FindAll(*v, "41 42 43 44", true);  // a search that finds nothing, to the end

  // Another file: the same window shows it from its start, never the old bytes.
  const std::string b = dir.Write("b.dll", BuildPe(ThreeSectionSpec(PE_64)));
  Load(b);
  ASSERT_EQ(dlg.HexViewWindow(), v);
  EXPECT_EQ(v->GetSafeHwnd()->windowTitle().toStdString(), "十六进制 — b.dll");
  EXPECT_EQ(v->View()->Bytes().data(), dlg.m_pFile->Base());
  EXPECT_EQ(v->View()->Bytes().size(), dlg.m_pFile->FileSize());
  EXPECT_EQ(v->View()->Cursor(), 0u);
  EXPECT_EQ(Message(*v), "");
  // An RVA is translated in the new file (PE64: the same sections).
  EXPECT_TRUE(v->GoToRva(0x2004));
  EXPECT_EQ(v->View()->Cursor(), 0x604u);

  // A file that is no image still shows its bytes.
  Load(dir.WriteText("notes.txt", "plain text"));
  ASSERT_EQ(dlg.HexViewWindow(), v);
  EXPECT_EQ(v->View()->RowCells(0)[2], "plain text");
  {
    // DEL is a character of the dump as itself, drawn as the glyph that
    // stands for it in its own cell (a font draws DEL as nothing, like a blank).
    Load(dir.WriteText("del.txt", "a\x7F b"));
    HexView* view = v->View();
    EXPECT_EQ(view->RowCells(0)[2], "a\x7F b");
    const QImage shot = view->viewport()->grab().toImage();
    const QFontMetricsF fm(view->font());
    const auto ink = [&](int i) {  // pixels unlike the background inside character cell i of row 0
      const qreal cw = fm.horizontalAdvance(QLatin1Char('0'));
      const int x0 = static_cast<int>((8 + 1 + 48 + 4 + i) * cw) + 2;
      const int x1 = static_cast<int>((8 + 1 + 48 + 4 + i + 1) * cw) - 2;
      const QRgb back = shot.pixel(x0, 1);
      int n = 0;
      for (int y = 0; y < static_cast<int>(fm.height()); ++y)
        for (int x = x0; x < x1; ++x) n += shot.pixel(x, y) != back;
      return n;
    };
    EXPECT_GT(ink(1), 0) << "DEL";
    EXPECT_EQ(ink(2), 0) << "a blank";
    EXPECT_GT(ink(3), 0) << "b";
    Load(dir.WriteText("notes.txt", "plain text"));
  }
  EXPECT_EQ(v->GetDlgItemText(IDC_HEX_WHERE), "偏移 00000000 / 0000000A  文件");
  EXPECT_FALSE(v->GoToRva(0x1000));
  EXPECT_EQ(Message(*v), "不是 PE 文件，没有 RVA");

  // A load that fails closes it.
  Load(dir.File("missing.exe"));
  FlushDeletes();
  EXPECT_EQ(dlg.HexViewWindow(), nullptr);

  // So does closing the main window.
  Load(b);
  Open();
  dlg.GetSafeHwnd()->close();
  FlushDeletes();
  EXPECT_EQ(dlg.HexViewWindow(), nullptr);
}

}  // namespace
