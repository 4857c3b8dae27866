/*
 * Builds the tree widget around a TreeModel that it parents to itself. The widget shows one
 * selectable, non-editable row at a time. Any selection change is reported to the owning dialog as
 * TVN_SELCHANGED.
 */
#include "TreeView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "VisibleText.h"
#include "Wnd.h"

TreeView::TreeView(QWidget* parent) : QTreeView(parent), m_model(new TreeModel(this)) {
  setModel(m_model);
  setHeaderHidden(true);
  setUniformRowHeights(true);  // rows are not measured one by one: large trees stay fast
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);
  // Selections made from code, through Select, notify the dialog just as user selections do.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Notify(TVN_SELCHANGED); });
}

int TreeView::SelectedItem() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : m_model->ItemOf(rows.front());
}

bool TreeView::Select(int item) {
  if (item < 0) {
    selectionModel()->clearSelection();
    return true;
  }
  const QModelIndex i = m_model->IndexOf(item);
  if (!i.isValid()) return false;
  // Collapsed ancestors are opened first so that the selected row can be shown and scrolled to.
  for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) expand(p);
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(i);
  return true;
}

void TreeView::keyPressEvent(QKeyEvent* event) {
  // Copy is accepted even with nothing selected, so the base view never handles it.
  if (event->matches(QKeySequence::Copy)) {
    const int item = SelectedItem();
    if (item >= 0) QApplication::clipboard()->setText(VisibleText(m_model->Text(item)));
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TreeView::Notify(int code) {
  NotifyDialog(this, code);
}
