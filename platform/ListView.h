// The widget of a report list: a table view over its own ListModel, with the
// list's extended styles (grid lines, full-row selection), single or
// extended selection, NM_CLICK, NM_DBLCLK (on a row) and LVN_ITEMCHANGED to
// the owning dialog, and copying as tab-separated text: Ctrl+C the selected
// rows, Ctrl+Shift+C every row shown (titles first), and a context menu that
// also copies one cell; copied cells are in their visible form, without
// trailing blanks. A click on a column title sorts by that column, a second
// the other way, a third gives the table order back; Ctrl+F opens a find box
// under the rows that shows only the rows with a cell holding its text (Esc
// closes it and shows every row again).
// Item indexes are the model's, whatever order and filter the view shows.
// A list of computed rows shows its model directly while it is neither
// sorted nor filtered: the proxy's row mappings (8 bytes a row) are made only
// when they are needed.
#pragma once

#include <QTableView>

#include "ListModel.h"
#include "ListProxy.h"
#include "WinDefs.h"

class QLineEdit;
class QMenu;

class ListView : public QTableView {
 public:
  explicit ListView(QWidget* parent, bool singleSelection);

  ListModel* Model() const { return m_model; }
  ListProxy* Proxy() const { return m_proxy; }
  // The model's row shown at view row (-1: none).
  int SourceRow(int viewRow) const;
  // The model's row of an index of the view's model (-1: none).
  int SourceRow(const QModelIndex& viewIndex) const;
  // Where the view shows the model's row (invalid: not shown, filtered out).
  QModelIndex ViewIndex(int sourceRow, int col = 0) const;
  // Whether the rows pass through the proxy (always, for rows held as text).
  bool Proxied() const { return model() == m_proxy; }

  // As a click on the title of col does: sorted up, then down, then table order.
  void ClickColumnTitle(int col);
  // Opens the find box with the keyboard focus in it.
  void OpenFindBox();
  // Closes the find box and shows every row again.
  void CloseFindBox();
  QLineEdit* FindBox() const { return m_findBox; }

  DWORD ExtendedStyle() const { return m_exStyle; }
  void SetExtendedStyle(DWORD style);

  // The width that makes column col as wide as its widest cell (and, with
  // useHeader, its title). Cells are measured by their estimated advance and
  // only the widest few exactly, so a long list is not laid out row by row.
  int AutoWidth(int col, bool useHeader) const;
  // The last column at least contentWidth wide and taking the rest of the
  // list's width, now and whenever the list changes size.
  void FillWithLastColumn(int contentWidth);
  // Column widths set by hand: the last column no longer fills the list.
  void StopFilling() { m_lastContentWidth = -1; }

  // The selected rows as text, in the order shown: cells joined by tabs,
  // rows ended by "\n"; at most kMostCopiedRows rows (the first ones).
  // rowsWritten, when given, receives how many rows were written.
  QString SelectedRowsText(int* rowsWritten = nullptr) const;
  // The column titles, then every row in the order and filter shown, as
  // SelectedRowsText writes rows, as many at most.
  QString AllRowsText(int* rowsWritten = nullptr) const;
  // The text of the cell at an index of the view's model, as copied.
  QString CellText(const QModelIndex& viewIndex) const;
  // A copy of every row of a dump of 16 MiB (about 80 MiB of text) at most;
  // longer lists copy their first rows and say so.
  static constexpr int kMostCopiedRows = 1 << 20;

  // Put text on the clipboard: the selected rows, every row shown (with a
  // note near the list when not all of them fitted), the cell at viewIndex.
  void CopySelectedRows();
  void CopyAllRows();
  void CopyCell(const QModelIndex& viewIndex);
  // The context menu for the cell at viewIndex ("复制行", "复制全部",
  // "复制单元格"; each disabled where it has nothing to copy), owned by the caller.
  QMenu* MakeContextMenu(const QModelIndex& viewIndex);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Appends the model's row as copied text: cells joined by tabs, then "\n".
  void AppendRowText(int sourceRow, QString& text) const;
  // Says, near the list, that a copy holds only its first `written` rows.
  void NoteCopied(int written);
  // Sends a notification with code to the dialog that holds the list.
  void Notify(int code);
  // Home, End and the first Down of a list without a selection; true when taken.
  bool MoveByRows(const QKeyEvent* event);

  // Puts the proxy between the model and the view, or takes it away, as the
  // rows and the sort and the filter (on or not) call for; the selection and
  // the column widths stay.
  void ChooseModel(bool filtering);
  // Shows the model or the proxy (one of m_model, m_proxy).
  void ShowModel(QAbstractItemModel* wanted);

  void FitLastColumn();
  void PlaceFindBox();

  ListModel* m_model;
  ListProxy* m_proxy;
  QLineEdit* m_findBox = nullptr;
  DWORD m_exStyle = 0;
  int m_lastContentWidth = -1;  // the last column fills the list when >= 0
};
