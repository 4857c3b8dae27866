/*
 * Makes labels and edits selectable and gives them a copy and select-all context menu.
 * MakeTextSelectable sets a label up for text selection, then has each context menu request build
 * a fresh menu with MakeTextFieldMenu. The menu's actions work on the widget's type through
 * CopyField and SelectAll.
 */
#include "SelectableText.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

// Copies the selection when there is one, else the whole text. Widgets of other types give empty
// text, and empty text leaves the clipboard as it was.
void CopyField(QWidget* field) {
  QString text;
  if (auto* l = qobject_cast<QLabel*>(field)) text = l->hasSelectedText() ? l->selectedText() : l->text();
  else if (auto* e = qobject_cast<QLineEdit*>(field)) text = e->hasSelectedText() ? e->selectedText() : e->text();
  else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
    text = m->textCursor().hasSelection() ? m->textCursor().selectedText() : m->toPlainText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void SelectAll(QWidget* field) {
  // The selection runs from 0 to the text's length, so all of it is selected.
  if (auto* l = qobject_cast<QLabel*>(field)) l->setSelection(0, static_cast<int>(l->text().size()));
  else if (auto* e = qobject_cast<QLineEdit*>(field)) e->selectAll();
  else if (auto* m = qobject_cast<QPlainTextEdit*>(field)) m->selectAll();
}

}  // namespace

QMenu* MakeTextFieldMenu(QWidget* field) {
  auto* menu = new QMenu(field);
  QAction* copy = menu->addAction(QStringLiteral("复制"), field, [field] { CopyField(field); });
  copy->setShortcut(QKeySequence::Copy);
  menu->addAction(QStringLiteral("全选"), field, [field] { SelectAll(field); });
  return menu;
}

void MakeTextSelectable(QWidget* field) {
  if (field == nullptr) return;
  if (auto* l = qobject_cast<QLabel*>(field)) {
    // A label made transparent to mouse events could not be selected, so the attribute is cleared.
    l->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setCursor(Qt::IBeamCursor);
    // Clicked, not tabbed to: the dialog's keyboard order stays as it was
    // (edits keep theirs).
    l->setFocusPolicy(Qt::ClickFocus);
  } else if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QPlainTextEdit*>(field)) {
    // Other widget types return here and get no menu.
    return;
  }
  field->setContextMenuPolicy(Qt::CustomContextMenu);
  // Each request builds a new menu that deletes itself once closed, so repeated right-clicks do
  // not pile up menus.
  QObject::connect(field, &QWidget::customContextMenuRequested, field, [field](const QPoint& pos) {
    QMenu* menu = MakeTextFieldMenu(field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(field->mapToGlobal(pos));
  });
}
