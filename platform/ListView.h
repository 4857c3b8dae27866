// The widget of a report list: a table view over its own ListModel, with the
// list's extended styles (grid lines, full-row selection), single or
// extended selection, NM_CLICK and LVN_ITEMCHANGED to the owning dialog, and
// Ctrl+C copying the selected rows as tab-separated text.
#pragma once

#include <QTableView>

#include "ListModel.h"
#include "WinDefs.h"

class ListView : public QTableView {
 public:
  explicit ListView(QWidget* parent, bool singleSelection);

  ListModel* Model() const { return m_model; }

  DWORD ExtendedStyle() const { return m_exStyle; }
  void SetExtendedStyle(DWORD style);

  // The width that makes column col as wide as its widest cell (and, with
  // useHeader, its title); the last column with useHeader also takes the rest
  // of the list's width. Cells are measured by their estimated advance and
  // only the widest few exactly, so a long list is not laid out row by row.
  int AutoWidth(int col, bool useHeader) const;

  // The selected rows as text: cells joined by tabs, rows ended by "\n".
  QString SelectedRowsText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Sends a notification with code to the dialog that holds the list.
  void Notify(int code);

  ListModel* m_model;
  DWORD m_exStyle = 0;
};
