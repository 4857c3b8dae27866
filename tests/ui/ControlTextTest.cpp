// Names read from a file that hold control characters: the lists, the tree
// and a copied row show them spelled out (\x1B, \u009B), never as the raw
// characters, which a view would hide or a terminal pasted into would obey.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "PageTestSupport.h"
#include "ListView.h"
#include "TreeView.h"
#include "format/ResourceStructs.h"

namespace {

// The text shown for the model's row and column.
std::string Shown(const QAbstractItemModel* m, const QModelIndex& i) { return m->data(i, Qt::DisplayRole).toString().toStdString(); }

bool HasControl(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u < 0x20 || u == 0x7F) return true;
    if (u == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
    if (s.compare(i, 3, "\xE2\x80\xA8") == 0 || s.compare(i, 3, "\xE2\x80\xA9") == 0) return true;
  }
  return false;
}

class ControlTextTest : public PageTest {};

TEST_F(ControlTextTest, ListsTreeAndCopiesSpellOutControls) {
  PeSpec spec = ResourceRelocSpec(PE_32);
  spec.relocSection = -1;
  spec.sections[1].name = std::string(".r\x1B[2J\x7F", 7);  // ESC, then a screen clear; DEL
  // A resource named with a C1 CSI (U+009B), an ESC, a tab and the line
  // breaks U+0085, U+2028 and U+2029.
  spec.resources = {{{0, u"A\u009B" u"31m\u001B\tZ\u0085\u2028\u2029"}, {1, {}}, 1033, std::vector<uint8_t>(8, 1), 0}};
  Load(dir.Write("ctl.exe", BuildPe(spec)));

  ShowTab(1);
  const ListView* sections = dlg.m_sectionPage.m_list.View();
  const QAbstractItemModel* sm = sections->model();
  std::string shown = Shown(sm, sm->index(1, 0));
  EXPECT_EQ(shown.rfind(".r\\x1B[2J\\x7F", 0), 0u) << shown;  // the page pads names with blanks
  // What the table holds (and find searches) is the name itself.
  EXPECT_EQ(dlg.m_sectionPage.m_list.GetItemText(1, 0).rfind(std::string(".r\x1B[2J\x7F", 7), 0), 0u);

  ShowTab(5);
  const TreeView* tree = dlg.m_resourcePage.m_tree.View();
  const QAbstractItemModel* tm = tree->model();
  const QModelIndex type = tm->index(0, 0);
  EXPECT_EQ(Shown(tm, type), "A\\u009B31m\\x1B\\x09Z\\u0085\\u2028\\u2029");
  ASSERT_TRUE(dlg.m_resourcePage.SelectResource(std::string("A\xC2\x9B" "31m\x1B\tZ\xC2\x85\xE2\x80\xA8\xE2\x80\xA9/1/1033")));
  const QAbstractItemModel* dm = dlg.m_resourcePage.m_dataList.View()->model();
  ASSERT_EQ(dm->rowCount(), 1);
  EXPECT_EQ(Shown(dm, dm->index(0, 0)), "A\\u009B31m\\x1B\\x09Z\\u0085\\u2028\\u2029/1/1033");

  // A copied row is what is shown: its TABs still part the cells.
  dlg.m_resourcePage.m_dataList.View()->setFocus();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(dlg.m_resourcePage.m_dataList.View(), &copy);
  const std::string copied = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(copied.rfind("A\\u009B31m\\x1B\\x09Z\\u0085\\u2028\\u2029/1/1033\t", 0), 0u) << copied;
  EXPECT_FALSE(HasControl(copied.substr(0, copied.find('\t'))));

  // Every cell of every list and tree item of the window shows no control.
  for (int r = 0; r < sm->rowCount(); ++r)
    for (int c = 0; c < sm->columnCount(); ++c) EXPECT_FALSE(HasControl(Shown(sm, sm->index(r, c))));
  for (QModelIndex i = type; i.isValid(); i = tm->index(0, 0, i)) EXPECT_FALSE(HasControl(Shown(tm, i)));
}

}  // namespace
