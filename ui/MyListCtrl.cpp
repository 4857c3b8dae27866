/*
 * Turns table text and column specs into list columns and items: SetColumns appends titled columns
 * after any already there, AddRow and SetRows split rows into cells, and AutoSizeColumns fits each
 * column to its cells and title.
 */
#include "MyListCtrl.h"

#include <vector>

#include "text/TableText.h"

void CMyListCtrl::SetColumns(std::string_view spec, std::initializer_list<int> hexColumns) {
  const int first = GetColumnCount();
  int k = 0;
  for (const std::string& title : SplitColumnSpec(spec)) InsertColumn(++k, title);
  // Hex column numbers count from the first column this call adds: with two columns already
  // present, {0} marks column 2.
  for (int col : hexColumns) SetColumnHex(first + col, TRUE);
}

void CMyListCtrl::AddRow(std::string_view row) {
  const int n = InsertItem(GetItemCount(), std::string());
  // A failed insert adds no cells.
  if (n < 0) return;
  int k = 0;
  for (const std::string& cell : SplitCells(row)) SetItemText(n, k++, cell);
}

void CMyListCtrl::SetRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  ForEachRow(text, [&](std::string_view row) { rows.push_back(SplitCells(row)); });
  AppendRows(std::move(rows));
  AutoSizeColumns();
}

void CMyListCtrl::AutoSizeColumns() {
  for (int i = 0; i < GetColumnCount(); ++i) SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
}

int CMyListCtrl::GetSelectedIndex() const { return GetNextItem(-1, LVNI_SELECTED); }
