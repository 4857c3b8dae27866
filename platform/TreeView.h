// The widget of a tree control: a tree view over its own TreeModel, one
// selected item at a time, TVN_SELCHANGED to the owning dialog whenever the
// selection moves (mouse or keyboard), and Ctrl+C copying the selected item's
// text.
#pragma once

#include <QTreeView>

#include "TreeModel.h"

class TreeView : public QTreeView {
 public:
  explicit TreeView(QWidget* parent);

  TreeModel* Model() const { return m_model; }
  // The item selected, or -1.
  int SelectedItem() const;
  // Selects item (-1: none), opening its parents and scrolling it into view.
  bool Select(int item);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Notify(int code);

  TreeModel* m_model;
};
