// The code view: opened at the entry point and from the hex view, its rows,
// following a call with a history, go to, find, copy, the hex view at the
// same bytes, a huge section shown without decoding it, and its following
// the loaded file.
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "CodeFixtures.h"
#include "CodeView.h"
#include "CodeViewDlg.h"
#include "DirectoryBuilders.h"
#include "HexView.h"
#include "HexViewDlg.h"
#include "PageTestSupport.h"

namespace {

using Cells = std::array<std::string, 5>;

class CodeViewDlgTest : public PageTest {
 protected:
  void TearDown() override {
    if (CCodeViewDlg* v = dlg.CodeViewWindow()) v->DestroyWindow();
    if (CHexViewDlg* v = dlg.HexViewWindow()) v->DestroyWindow();
    FlushDeletes();
    PageTest::TearDown();
  }
  CCodeViewDlg& Open(std::optional<uint64_t> rva = std::nullopt) {
    dlg.OpenCodeView(rva);
    CCodeViewDlg* v = dlg.CodeViewWindow();
    EXPECT_NE(v, nullptr);
    return *v;
  }
  // Makes the code view the active window with its rows focused (the
  // offscreen platform leaves the main window active).
  static void Activate(CCodeViewDlg& v) {
    QWidget* w = v.GetSafeHwnd();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QApplication::setActiveWindow(w);
    v.View()->setFocus();
  }
  static void Type(CCodeViewDlg& v, int id, const std::string& text) {
    auto* e = qobject_cast<QLineEdit*>(v.GetDlgItem(id)->GetSafeHwnd());
    ASSERT_NE(e, nullptr);
    e->setText(QString::fromStdString(text));
  }
  static std::string Message(CCodeViewDlg& v) { return v.GetDlgItemText(IDC_CODE_MESSAGE); }
  static Cells RowAt(CodeView* view, uint32_t rva) {
    const std::vector<CodeInstruction> rows = view->Rows(rva, 1);
    return rows.empty() ? Cells{} : CodeView::Cells(rows.front());
  }
};

TEST_F(CodeViewDlgTest, OpensAtTheEntryPointByItsKeyWithNamedRows) {
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_64))));
  dlg.ShowWindow(SW_SHOW);
  dlg.GetSafeHwnd()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
  QWidget* mainFocus = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.GetSafeHwnd();
  QTest::keyClick(mainFocus, Qt::Key_E, Qt::ControlModifier);
  CCodeViewDlg* v = dlg.CodeViewWindow();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetSafeHwnd()->windowTitle().toStdString(), "反汇编 — a.exe");
  EXPECT_TRUE(v->IsWindowVisible());
  CodeView* view = v->View();
  EXPECT_EQ(view->Cursor(), 0x1000u);
  EXPECT_EQ(view->TopRva(), 0x1000u);
  EXPECT_EQ(view->Extent(), (std::pair<uint32_t, uint64_t>(0x1000, 0x1E00)));  // .text with its zero tail
  EXPECT_EQ(Message(*v), "入口点 RVA 00001000");
  EXPECT_EQ(v->GetDlgItemText(IDC_CODE_WHERE), "RVA 00001000  VA 140001000  偏移 00000400  区段 .text");
  // Address, label (the export's name is preferred to the entry's), bytes, instruction, target's name.
  EXPECT_EQ(RowAt(view, 0x1000), (Cells{"140001000", "Beta:", "48 83 EC 28", "sub rsp, 0x28", ""}));
  EXPECT_EQ(RowAt(view, 0x1004), (Cells{"140001004", "", "48 8D 0D B5 10 00 00", "lea rcx, [0x1400020c0]", "\"Hello, code\""}));
  EXPECT_EQ(RowAt(view, 0x100B)[4], "KERNEL32.dll!ExitProcess");
  EXPECT_EQ(RowAt(view, 0x1016), (Cells{"140001016", "", "8D", "db 0x8d", ""}));
  EXPECT_EQ(RowAt(view, 0x1020)[1], "Alpha:");
  // Rows in the zero tail decode as zeros; the section's end ends them.
  EXPECT_EQ(RowAt(view, 0x1DFE)[3], "add byte ptr [rax], al");
  EXPECT_TRUE(view->Rows(0x1E00, 1).empty());

  // The rows drawn are the rows decoded.
  const QImage shot = view->viewport()->grab().toImage();
  EXPECT_FALSE(shot.isNull());

  // A second press goes back to the entry point in the same window.
  ASSERT_TRUE(v->GoToRva(0x1020));
  dlg.OpenCodeView();
  EXPECT_EQ(dlg.CodeViewWindow(), v);
  EXPECT_EQ(view->Cursor(), 0x1000u);
}

TEST_F(CodeViewDlgTest, FollowsATargetAndGoesBackAndForward) {
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_64))));
  CCodeViewDlg& v = Open();
  Activate(v);
  CodeView* view = v.View();
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Down);
  ASSERT_EQ(view->Cursor(), 0x1011u);  // call Alpha
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->Cursor(), 0x100Bu);
  QTest::keyClick(view, Qt::Key_Down);

  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(view->Cursor(), 0x1020u);
  EXPECT_EQ(view->TopRva(), 0x1020u);
  EXPECT_EQ(Message(v), "→ 140001020  Alpha");
  // The jump through the import slot, by a double-click on its row (the
  // second on screen): its target is the slot.
  const qreal line = QFontMetricsF(view->font()).height();
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, static_cast<int>(line * 2.5)));
  EXPECT_EQ(view->Cursor(), 0x1030u);  // 1027 call 1030
  EXPECT_EQ(Message(v), "→ 140001030  KERNEL32.dll!ExitProcess");

  QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(view->Cursor(), 0x1027u);
  QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_EQ(view->Cursor(), 0x1011u);
  EXPECT_FALSE(v.Back());  // the start of the history
  // Forward comes back where each follow left from, then to its target.
  QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(view->Cursor(), 0x1027u);
  QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(view->Cursor(), 0x1030u);
  EXPECT_FALSE(v.Forward());

  // A new place drops what lay forward.
  ASSERT_TRUE(v.Back());
  ASSERT_TRUE(v.GoToRva(0x1000));
  EXPECT_FALSE(v.Forward());
  // An instruction without a target stays.
  EXPECT_FALSE(v.Follow());
  EXPECT_EQ(Message(v), "此指令没有目标");
  EXPECT_EQ(view->Cursor(), 0x1000u);
}

TEST_F(CodeViewDlgTest, ScrollsByRowsBothWaysAndAPageKeepsTheCursorOnScreen) {
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_32))));
  CCodeViewDlg& v = Open(0x1020);
  CodeView* view = v.View();
  view->ScrollRows(-1);
  EXPECT_EQ(view->TopRva(), 0x101Fu);  // the nop before
  view->ScrollRows(-2);
  EXPECT_EQ(view->TopRva(), 0x1017u);  // jmp [eax*4+...], then ret
  view->ScrollRows(3);
  EXPECT_EQ(view->TopRva(), 0x1020u);
  view->ScrollRows(-100);
  EXPECT_EQ(view->TopRva(), 0x1000u);  // not before the section
  // The cursor below the screen brings it up as the last row.
  const int rows = view->VisibleRows();
  ASSERT_GT(rows, 3);
  const std::vector<CodeInstruction> next = view->Rows(0x1000, static_cast<size_t>(rows) + 1);
  view->SetCursor(next.back().rva);
  EXPECT_EQ(view->TopRva(), next[1].rva);
}

TEST_F(CodeViewDlgTest, GoesToAnRvaOrAVaFindsTextAndCopiesRowsAsTheDumpWritesThem) {
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_32))));
  CCodeViewDlg& v = Open();
  Activate(v);
  CodeView* view = v.View();

  Type(v, IDC_CODE_GOTO_TEXT, "0x1027");
  Press(v, IDC_CODE_GOTO_RVA);
  EXPECT_EQ(view->Cursor(), 0x1027u);
  Type(v, IDC_CODE_GOTO_TEXT, "401030");
  Press(v, IDC_CODE_GOTO_VA);
  EXPECT_EQ(view->Cursor(), 0x1030u);
  Type(v, IDC_CODE_GOTO_TEXT, "9000");
  Press(v, IDC_CODE_GOTO_RVA);
  EXPECT_EQ(view->Cursor(), 0x1030u);
  EXPECT_EQ(Message(v), "RVA 00009000 不在任何区段中（不在文件里）");
  Type(v, IDC_CODE_GOTO_TEXT, "1000");
  Press(v, IDC_CODE_GOTO_VA);
  EXPECT_EQ(Message(v), "VA 00001000 不在映像中（映像基址 00400000）");
  Type(v, IDC_CODE_GOTO_TEXT, "xyz");
  Press(v, IDC_CODE_GOTO_RVA);
  EXPECT_EQ(Message(v), "请输入十六进制数（可带 0x）");
  EXPECT_TRUE(v.Back());
  EXPECT_EQ(view->Cursor(), 0x1027u);

  // Forward from the cursor, case aside, in every column; F3 finds the next.
  ASSERT_TRUE(v.GoToEntry());
  Type(v, IDC_CODE_FIND_TEXT, "exitprocess");
  Press(v, IDC_CODE_FIND_NEXT);
  EXPECT_EQ(view->Cursor(), 0x1005u);
  EXPECT_EQ(Message(v), "找到：VA 00401005");
  EXPECT_TRUE(v.FindNext());
  EXPECT_EQ(view->Cursor(), 0x1027u);  // call 1030, the thunk named after the import
  EXPECT_TRUE(v.FindNext());
  EXPECT_EQ(view->Cursor(), 0x1030u);
  EXPECT_FALSE(v.FindNext());  // the zero tail to the section's end
  EXPECT_EQ(Message(v), "未找到");
  EXPECT_EQ(view->Cursor(), 0x1030u);
  Type(v, IDC_CODE_FIND_TEXT, "alpha");
  ASSERT_TRUE(v.GoToEntry());
  EXPECT_TRUE(v.FindNext());
  EXPECT_EQ(view->Cursor(), 0x100Bu);  // a call named Alpha
  EXPECT_TRUE(v.FindNext());
  EXPECT_EQ(view->Cursor(), 0x1020u);  // its label
  Type(v, IDC_CODE_FIND_TEXT, "  ");
  EXPECT_FALSE(v.FindNext());
  EXPECT_EQ(Message(v), "请输入要查找的文本");

  // Rows selected with Shift, copied with Ctrl+C, one dump line each.
  ASSERT_TRUE(v.GoToEntry());
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  QApplication::clipboard()->clear();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "00401000\t68 C0 20 40 00\tpush 0x4020c0\t\"Hello, code\"\n"
            "00401005\tFF 15 10 20 40 00\tcall dword ptr [0x402010]\tKERNEL32.dll!ExitProcess\n"
            "0040100B\tE8 10 00 00 00\tcall 0x401020\tAlpha\n"
            "00401010\t8D\tdb 0x8d\t\n");
  // Selected upwards alike; a click alone selects one row.
  QTest::keyClick(view, Qt::Key_Up);
  QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(view->SelectedText(),
            "00401005\tFF 15 10 20 40 00\tcall dword ptr [0x402010]\tKERNEL32.dll!ExitProcess\n"
            "0040100B\tE8 10 00 00 00\tcall 0x401020\tAlpha\n");
}

TEST_F(CodeViewDlgTest, OpensFromTheHexViewsCursorAndOpensItAtTheSameBytes) {
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_32))));
  dlg.OpenHexView(0x420);  // RVA 0x1020
  CHexViewDlg* hex = dlg.HexViewWindow();
  ASSERT_NE(hex, nullptr);
  QWidget* w = hex->GetSafeHwnd();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QApplication::setActiveWindow(w);
  hex->View()->setFocus();
  QTest::keyClick(hex->View(), Qt::Key_D, Qt::ControlModifier);
  CCodeViewDlg* v = dlg.CodeViewWindow();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->View()->Cursor(), 0x1020u);
  EXPECT_EQ(Message(*v), "偏移 00000420 → RVA 00001020");
  // Into the headers, and where no section has the byte.
  EXPECT_TRUE(v->GoToOffset(0x80));
  EXPECT_EQ(v->View()->Cursor(), 0x80u);
  EXPECT_EQ(v->View()->Extent().first, 0u);
  EXPECT_FALSE(v->GoToOffset(0x5000));
  EXPECT_EQ(Message(*v), "偏移 00005000 不在任何区段的数据中");

  ASSERT_TRUE(v->GoToRva(0x1027));
  Activate(*v);
  QTest::keyClick(v->View(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(hex->View()->Cursor(), 0x427u);
  // The zero tail has no bytes in the file.
  ASSERT_TRUE(v->GoToRva(0x1400));
  EXPECT_FALSE(v->OpenHex());
  EXPECT_EQ(Message(*v), "RVA 00001400 不在文件中（区段的零尾）");
}

TEST_F(CodeViewDlgTest, AHugeSectionOpensAndScrollsDecodingOnlyWhatIsShown) {
  // A section of 100 MB (in memory: all but its first bytes are its zero tail).
  PeSpec spec = CodeSpec(PE_64);
  constexpr uint32_t kSize = 100u << 20;
  spec.sections[0].virtualSize = kSize;
  for (size_t i = 1; i < spec.sections.size(); ++i) spec.sections[i].virtualAddress += kSize;
  spec.sizeOfImage = 0x4000 + kSize;
  spec.directories = {};
  spec.patch = nullptr;
  Load(dir.Write("big.exe", BuildPe(spec)));
  CCodeViewDlg& v = Open();
  CodeView* view = v.View();
  view->viewport()->grab();
  ASSERT_EQ(view->Extent(), (std::pair<uint32_t, uint64_t>(0x1000, 0x1000 + uint64_t{kSize})));
  const uint64_t opened = view->DecodedBytes();
  EXPECT_GT(opened, 0u);
  EXPECT_LT(opened, 64u << 10);

  // A page down, a drag to the middle, a row up: each decodes a few rows.
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 1 << 20);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(view->TopRva(), 0x1000u);
  bar->setValue(bar->maximum() / 2);
  view->viewport()->grab();
  const uint32_t middle = view->TopRva();
  EXPECT_GT(middle, 0x1000u + kSize / 2 - 0x100);
  EXPECT_LT(middle, 0x1000u + kSize / 2 + 0x100);
  view->ScrollRows(-1);
  EXPECT_EQ(view->TopRva(), middle - 2);
  bar->setValue(bar->maximum());
  view->viewport()->grab();
  EXPECT_LT(view->TopRva(), 0x1000u + kSize);
  EXPECT_LT(view->DecodedBytes(), 256u << 10);
}

TEST_F(CodeViewDlgTest, FollowsTheLoadedFileAndClosesWithIt) {
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_64))));
  CCodeViewDlg* v = &Open(0x1020);
  ASSERT_TRUE(v->GoToRva(0x1030));

  // Another file: the same window at its entry point, the history gone.
  const std::string b = dir.Write("b.dll", BuildPe(CodeSpec(PE_32)));
  Load(b);
  ASSERT_EQ(dlg.CodeViewWindow(), v);
  EXPECT_EQ(v->GetSafeHwnd()->windowTitle().toStdString(), "反汇编 — b.dll");
  EXPECT_EQ(v->View()->Cursor(), 0x1000u);
  EXPECT_EQ(v->ImageBase(), 0x400000u);
  EXPECT_EQ(RowAt(v->View(), 0x1000)[3], "push 0x4020c0");
  EXPECT_FALSE(v->Back());

  // A file that is no image shows nothing and says so.
  Load(dir.WriteText("notes.txt", "plain text"));
  ASSERT_EQ(dlg.CodeViewWindow(), v);
  EXPECT_EQ(Message(*v), "不是 PE 文件，没有入口点");
  EXPECT_TRUE(v->View()->Rows(0, 1).empty());
  EXPECT_FALSE(v->GoToRva(0));
  v->View()->viewport()->grab();

  // A load that fails closes it; so does closing the main window.
  Load(dir.File("missing.exe"));
  FlushDeletes();
  EXPECT_EQ(dlg.CodeViewWindow(), nullptr);
  Load(b);
  Open();
  dlg.GetSafeHwnd()->close();
  FlushDeletes();
  EXPECT_EQ(dlg.CodeViewWindow(), nullptr);
}

// Ctrl+D on a row that names code: the directories tab's tables, the exports
// page, the converter's result. Rows that name none leave the view alone.
TEST_F(CodeViewDlgTest, OpensFromTheRowsThatNameCode) {
  struct Case {
    const char* what;
    PeSpec spec;
    const char* part;
    int row;
    std::optional<uint32_t> rva;
  };
  LoadConfigSpec cfg;
  cfg.guardFlags = 0x00000100 | 0x00000400;  // CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT
  cfg.guardFunctions = {0x1000, 0x1020};
  const uint64_t base = DefaultImageBase(PE_64);
  const std::vector<CoffSymbolSpec> symbols = {
      {"main", 0x10, 1, 0x20, 2}, {".text", 0, 1, 0, 3, 1}, {"abs", 5, -1, 0, 2}, {"data_sym", 0x08, 3, 0, 2}};
  Case cases[] = {
      {"TLS callback", TlsSpec(PE_64, {base + 0x1010, base + 0x3004}), "Callbacks", 1, 0x3004},
      {"exception entry", ExceptionSpec(0x8664, 3), "Exception", 2, 0x1004},
      {"CFG function", LoadConfigImage(PE_64, cfg), "CFG Functions", 1, 0x1020},
      {"function symbol", CoffSymbolImage(symbols), "COFF Symbols", 0, 0x1010},
      {"a section's own symbol", CoffSymbolImage(symbols), "COFF Symbols", 1, std::nullopt},
      {"an absolute symbol", CoffSymbolImage(symbols), "COFF Symbols", 2, std::nullopt},
      {"a symbol in .data", CoffSymbolImage(symbols), "COFF Symbols", 3, 0x3008},
  };
  CDirectoryPage& page = dlg.m_directoryPage;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(dir.Write("d.exe", BuildPe(c.spec)));
    ShowTab(7);  // [Directory]
    ASSERT_TRUE(page.SelectPartLabelled(c.part));
    page.m_table.SetItemState(c.row, TRUE);
    QTest::keyClick(page.m_table.GetSafeHwnd(), Qt::Key_D, Qt::ControlModifier);
    CCodeViewDlg* v = dlg.CodeViewWindow();
    if (!c.rva) {
      EXPECT_FALSE(page.OpenRowInCodeView());
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->View()->Cursor(), *c.rva);
    v->DestroyWindow();
    FlushDeletes();
  }

  // An export by its row (not a forwarder); the converter's RVA.
  Load(dir.Write("a.exe", BuildPe(CodeSpec(PE_32))));
  CExportPage& exports = dlg.m_exportPage;
  int alpha = -1;
  for (int i = 0; i < exports.m_list.GetItemCount(); ++i)
    if (exports.m_list.GetItemText(i, 2) == "Alpha") alpha = i;
  ASSERT_GE(alpha, 0);
  exports.m_list.SetItemState(alpha, TRUE);
  QTest::keyClick(exports.m_list.GetSafeHwnd(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_NE(dlg.CodeViewWindow(), nullptr);
  EXPECT_EQ(dlg.CodeViewWindow()->View()->Cursor(), 0x1020u);

  CDataDicPage& dd = dlg.m_dataDicPage;
  EXPECT_FALSE(dd.OpenConvertedInCodeView());  // nothing converted yet
  dd.SetDlgItemText(IDC_RVA, "0x1027");
  Press(dd, IDC_CONVERT);
  EXPECT_TRUE(dd.OpenConvertedInCodeView());
  EXPECT_EQ(dlg.CodeViewWindow()->View()->Cursor(), 0x1027u);
  EXPECT_TRUE(dlg.CodeViewWindow()->Back());  // the export before it
  EXPECT_EQ(dlg.CodeViewWindow()->View()->Cursor(), 0x1020u);

  Load(dir.Write("e.exe", BuildPe(EveryExportSpec(PE_32))));
  for (int i = 0; i < exports.m_list.GetItemCount(); ++i)
    if (exports.m_list.GetItemText(i, 2) == "Fwd") exports.m_list.SetItemState(i, TRUE);
  EXPECT_FALSE(exports.OpenSelectedInCodeView());  // a forwarder's code lies in another file
}

// Every hostile file: the view opens at the entry point and at its first
// sections' starts, and pages, drags, follows and steps back there, reading
// nothing outside the file (under ASan).
TEST_F(CodeViewDlgTest, CorpusFilesOpenScrollAndFollowWithoutReadingOutside) {
  std::vector<std::filesystem::path> files;
  if (const char* d = std::getenv("QUILLET_CORPUS_DIR"); d != nullptr && *d != '\0') {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(d, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  if (files.empty()) {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set (or holds no files): the code view sweep checked nothing\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  std::sort(files.begin(), files.end());
  size_t shown = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    Load(path.string());
    CCodeViewDlg& v = Open();
    if (dlg.CodeViewWindow() == nullptr) continue;  // nothing loaded
    CodeView* view = v.View();
    std::vector<uint32_t> starts = {view->Cursor()};
    const CPeParser& image = dlg.m_sectionPage;
    if (image.HoldsPeImage())
      for (int i = 0; i < std::min(image.GetSectionCount(), 16); ++i)  // a file of 65535 sections: its first few
        starts.push_back(image.GetSectionHeader(i)->VirtualAddress);
    for (const uint32_t at : starts) {
      if (!v.GoToRva(at)) continue;
      ++shown;
      view->viewport()->grab();
      QScrollBar* bar = view->verticalScrollBar();
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      view->ScrollRows(-3);
      bar->setValue(bar->maximum() / 2);
      view->viewport()->grab();
      bar->setValue(bar->maximum());
      view->viewport()->grab();
      view->ScrollRows(-2);
      v.Follow();
      v.Back();
      (void)view->SelectedText();
      (void)v.OpenHex();
    }
  }
  std::cout << "[ corpus  ] " << files.size() << " files, the code shown at " << shown << " places\n";
}

}  // namespace
