// Values on screen that a user copies: the header page's values, the MD5 and
// signature lines, the path line and the converter's results can be selected
// and copied (Ctrl+C, a context menu "复制" / "全选"), stay read-only, and
// are not Tab stops where they were not.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "PageTestSupport.h"
#include "SelectableText.h"

namespace {

using CopyFieldsTest = PageTest;

QWidget* Control(CWnd& w, int id) {
  CWnd* c = w.GetDlgItem(id);
  return c ? c->GetSafeHwnd() : nullptr;
}

TEST_F(CopyFieldsTest, ValuesPathAndResultsCanBeSelectedAndCopied) {
  Load(dir.Write("a.exe", BuildPe(ThreeSectionSpec(PE_32))));
  dlg.m_dataDicPage.SetDlgItemText(IDC_RVA, "1000");
  Press(dlg.m_dataDicPage, IDC_CONVERT);

  const struct {
    CWnd* page;
    int id;
  } fields[] = {
      {&dlg.m_infoPage, IDC_ENTRY_POINT}, {&dlg.m_infoPage, IDC_IMAGE_BASE}, {&dlg.m_infoPage, IDC_MD5},
      {&dlg.m_infoPage, IDC_SIGNATURE}, {&dlg, IDC_PATH}, {&dlg.m_dataDicPage, IDC_RVA_SECTION},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.id);
    auto* label = qobject_cast<QLabel*>(Control(*f.page, f.id));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    EXPECT_FALSE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(label->focusPolicy(), Qt::ClickFocus);  // not a Tab stop
    EXPECT_EQ(label->contextMenuPolicy(), Qt::CustomContextMenu);
  }
  for (int id : {IDC_FOA, IDC_VA}) {
    auto* edit = qobject_cast<QLineEdit*>(Control(dlg.m_dataDicPage, id));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::CustomContextMenu);
  }

  // "复制" copies the whole value without a selection, the selection with one.
  auto* entry = qobject_cast<QLabel*>(Control(dlg.m_infoPage, IDC_ENTRY_POINT));
  const QString value = entry->text();
  ASSERT_FALSE(value.isEmpty());
  std::unique_ptr<QMenu> menu(MakeTextFieldMenu(entry));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("复制"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("全选"));
  QApplication::clipboard()->clear();
  menu->actions()[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), value);
  entry->setSelection(0, 4);
  entry->grab();  // a selection drawn by the static itself
  menu->actions()[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), value.left(4));
  menu->actions()[1]->trigger();
  EXPECT_EQ(entry->selectedText(), value);

  auto* foa = qobject_cast<QLineEdit*>(Control(dlg.m_dataDicPage, IDC_FOA));
  ASSERT_FALSE(foa->text().isEmpty());
  std::unique_ptr<QMenu> edits(MakeTextFieldMenu(foa));
  QApplication::clipboard()->clear();
  edits->actions()[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), foa->text());

  // Ctrl+C in a clicked value copies its selection.
  dlg.ShowWindow(SW_SHOW);
  entry->setFocus();
  entry->setSelection(0, 2);
  QApplication::clipboard()->clear();
  QTest::keyClick(entry, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), value.left(2));
}

}  // namespace
