// CListCtrl: a list view in report style, by the operations the pages use:
// columns, items and their cells, the extended styles, the selection and
// column widths. The rows live in the widget's model; the object holds none.
// All operations do nothing (or give 0 / -1) while no window is attached.
#pragma once

#include <string>
#include <vector>

#include "Wnd.h"

class ListView;

class CListCtrl : public CWnd {
 public:
  int InsertColumn(int nCol, const std::string& heading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  // Removes a column with its cells; a sort by it gives way to the table order.
  BOOL DeleteColumn(int nCol);
  // An item at nItem with its label; returns its index, or -1.
  int InsertItem(int nItem, const std::string& label);
  BOOL SetItemText(int nItem, int nSubItem, const std::string& text);
  std::string GetItemText(int nItem, int nSubItem) const;
  BOOL DeleteAllItems();
  int GetItemCount() const;
  int GetColumnCount() const;  // the items of the header control
  std::string GetColumnTitle(int nCol) const;
  int GetColumnWidth(int nCol) const;
  // nWidth in pixels, or LVSCW_AUTOSIZE / LVSCW_AUTOSIZE_USEHEADER.
  BOOL SetColumnWidth(int nCol, int nWidth);
  DWORD GetExtendedStyle() const;
  DWORD SetExtendedStyle(DWORD dwExStyle);
  // With LVNI_SELECTED: the first selected item after nItem (-1: from the start), or -1.
  int GetNextItem(int nItem, UINT nFlags) const;
  BOOL SetItemState(int nItem, BOOL bSelected);

  // Marks a column as one of hexadecimal numbers, sorted by value (cells
  // without one first), or of text; columns hold text unless marked.
  BOOL SetColumnHex(int nCol, BOOL hex);

  // Appends rows of cells at once (one model insertion for all of them).
  void AppendRows(std::vector<std::vector<std::string>>&& rows);

  ListView* View() const;
};
