/*
 * Carries out the list-control operations through View(), acting on the attached ListView's
 * ListModel, its column widths and its selection model. Each call first checks that a ListView is
 * attached and otherwise gives -1, 0, FALSE or an empty string. Item and column indexes are the
 * model's own, so wherever the selection is involved, rows are mapped through the view's SourceRow
 * and ViewIndex to cope with a sorted or filtered view. The autosize width codes become pixel
 * widths through the view's AutoWidth.
 */
#include "ListCtrl.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "ListView.h"

// The dynamic_cast gives null when the attached window is not a ListView, and every method treats
// that as no window.
ListView* CListCtrl::View() const { return dynamic_cast<ListView*>(GetSafeHwnd()); }

// The format and subitem arguments are not used, and a negative width keeps the view's default.
// The index returned is the model's, which is the end when nCol is out of range.
int CListCtrl::InsertColumn(int nCol, const std::string& heading, int, int nWidth, int) {
  ListView* v = View();
  if (v == nullptr) return -1;
  const int col = v->Model()->InsertColumn(nCol, heading);
  if (nWidth >= 0) v->setColumnWidth(col, nWidth);
  return col;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
  ListView* v = View();
  return v != nullptr && v->Model()->RemoveColumn(nCol);
}

BOOL CListCtrl::SetColumnHex(int nCol, BOOL hex) {
  ListView* v = View();
  if (v == nullptr || nCol < 0 || nCol >= v->Model()->Columns()) return FALSE;
  v->Model()->SetHexColumn(nCol, hex != FALSE);
  return TRUE;
}

// The label goes into column 0 only when a column exists; with no columns the row is still
// inserted. The model gives -1 while its rows are computed or when it is full.
int CListCtrl::InsertItem(int nItem, const std::string& label) {
  ListView* v = View();
  if (v == nullptr) return -1;
  const int row = v->Model()->InsertRow(nItem);
  if (row >= 0 && v->Model()->Columns() > 0) v->Model()->SetCell(row, 0, label);
  return row;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const std::string& text) {
  ListView* v = View();
  return v != nullptr && v->Model()->SetCell(nItem, nSubItem, text);
}

// The bounds are checked here because the model's Cell indexes without checking.
std::string CListCtrl::GetItemText(int nItem, int nSubItem) const {
  ListView* v = View();
  if (v == nullptr || nItem < 0 || nItem >= v->Model()->Rows() || nSubItem < 0 || nSubItem >= v->Model()->Columns())
    return {};
  return v->Model()->Cell(nItem, nSubItem);
}

BOOL CListCtrl::DeleteAllItems() {
  ListView* v = View();
  if (v == nullptr) return FALSE;
  v->Model()->Clear();
  return TRUE;
}

int CListCtrl::GetItemCount() const {
  ListView* v = View();
  return v ? v->Model()->Rows() : 0;
}

int CListCtrl::GetColumnCount() const {
  ListView* v = View();
  return v ? v->Model()->Columns() : 0;
}

std::string CListCtrl::GetColumnTitle(int nCol) const {
  ListView* v = View();
  if (v == nullptr || nCol < 0 || nCol >= v->Model()->Columns()) return {};
  return v->Model()->Title(nCol);
}

int CListCtrl::GetColumnWidth(int nCol) const {
  ListView* v = View();
  return v ? v->columnWidth(nCol) : 0;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int nWidth) {
  ListView* v = View();
  if (v == nullptr || nCol < 0 || nCol >= v->Model()->Columns()) return FALSE;
  const bool last = nCol == v->Model()->Columns() - 1;
  // With USEHEADER on the last column, the view keeps stretching that column to fill the list's
  // width, never narrower than its measured content.
  if (nWidth == LVSCW_AUTOSIZE_USEHEADER && last) {
    // The last column also takes the rest of the list, as the list grows too.
    v->FillWithLastColumn(v->AutoWidth(nCol, true));
    return TRUE;
  }
  // Any other width set on the last column ends that filling, so a later resize of the list does
  // not override it.
  if (nWidth == LVSCW_AUTOSIZE || nWidth == LVSCW_AUTOSIZE_USEHEADER) nWidth = v->AutoWidth(nCol, nWidth == LVSCW_AUTOSIZE_USEHEADER);
  else if (last) v->StopFilling();
  v->setColumnWidth(nCol, nWidth);
  return TRUE;
}

DWORD CListCtrl::GetExtendedStyle() const {
  ListView* v = View();
  return v ? v->ExtendedStyle() : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwExStyle) {
  ListView* v = View();
  if (v == nullptr) return 0;
  // The style in place before the change is returned.
  const DWORD old = v->ExtendedStyle();
  v->SetExtendedStyle(dwExStyle);
  return old;
}

int CListCtrl::GetNextItem(int nItem, UINT nFlags) const {
  ListView* v = View();
  if (v == nullptr) return -1;
  const int rows = v->Model()->Rows();
  // An nItem of -1 searches from item 0, and nItem 3 searches from 4. Without LVNI_SELECTED the
  // answer is simply the next item, if it exists.
  const int from = nItem < 0 ? 0 : nItem + 1;
  if (!(nFlags & LVNI_SELECTED)) return from < rows ? from : -1;
  // Items are the model's rows, whatever order and filter the view shows.
  int first = -1;
  // The selected rows come in no particular order, so the smallest source row at or after from is
  // kept. For example, selected rows 7, 2 and 5 with nItem 2 give 5.
  for (const QModelIndex& i : v->selectionModel()->selectedRows()) {
    const int row = v->SourceRow(i);
    if (row >= from && (first < 0 || row < first)) first = row;
  }
  return first;
}

BOOL CListCtrl::SetItemState(int nItem, BOOL bSelected) {
  ListView* v = View();
  if (v == nullptr || nItem < 0 || nItem >= v->Model()->Rows()) return FALSE;
  const QModelIndex i = v->ViewIndex(nItem);
  if (!i.isValid()) return FALSE;  // filtered out of view
  // In single selection a select replaces the old selection; otherwise the row is added to it or
  // removed from it.
  const auto flags = QItemSelectionModel::Rows |
                     (bSelected ? (v->selectionMode() == QAbstractItemView::SingleSelection
                                       ? QItemSelectionModel::ClearAndSelect
                                       : QItemSelectionModel::Select)
                                : QItemSelectionModel::Deselect);
  v->selectionModel()->select(i, flags);
  // The current index follows the selected row without touching the selection again.
  if (bSelected) v->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  return TRUE;
}

void CListCtrl::AppendRows(std::vector<std::vector<std::string>>&& rows) {
  // With no window attached, the rows are simply dropped.
  if (ListView* v = View()) v->Model()->AppendRows(std::move(rows));
}
