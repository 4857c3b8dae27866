/*
 * Keeps a PE image attached, marks its parts stale on each load, and runs the walks only when the
 * page is shown or the pass's measures arrive (FillIfStale), building one tree item per part in
 * part order. Choosing a tree item shows that part: the table's columns change only when the
 * part's column set differs, its rows come from RowsOf, and the details list shows either
 * DetailsOf for the selected row or SummaryOf. m_parts, m_treeItems (indexed by part number),
 * m_nShownPart and m_nDetailRow are the shared state these steps keep in step. A directory asked
 * for before the parts are read waits in m_nPendingDirectory.
 */
#include "DirectoryPage.h"

#include <utility>

#include <algorithm>
#include <ctime>

#include "ListView.h"
#include "MemoryDlg.h"

BEGIN_MESSAGE_MAP(CDirectoryPage, CImagePage)
  ON_NOTIFY(TVN_SELCHANGED, IDC_DIRECTORY_PARTS, &CDirectoryPage::OnTreeSelChanged)
  ON_BN_CLICKED(IDC_DUMP_DIRECTORY_PART, &CDirectoryPage::OnDumpPart)
END_MESSAGE_MAP()

void CDirectoryPage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DIRECTORY_PARTS, m_tree);
  DDX_Control(pDX, IDC_DIRECTORY_TABLE, m_table);
  DDX_Control(pDX, IDC_DIRECTORY_DETAILS, m_details);
}

BOOL CDirectoryPage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_table.SetExtendedStyle(m_table.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_details.SetColumns(kFieldColumns.titles);
  m_details.SetExtendedStyle(m_details.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_details.AutoSizeColumns();
  return TRUE;
}

// ShowPart(-1) runs first, while m_parts still holds the parts the table was filled from. Only
// then are the tree, the item handles and the parts emptied together, so that part i and
// m_treeItems[i] always name the same thing.
void CDirectoryPage::Clear() {
  ShowPart(-1);
  m_tree.DeleteAllItems();
  m_treeItems.clear();
  m_parts = DirectoryParts();
  SetDlgItemText(IDC_DIRECTORY_STATUS, std::string());
}

void CDirectoryPage::ShowImage(int kind, uint8_t* base, uint64_t size) {
  Clear();
  AttachImage(kind, base, size);
  // A new load forgets the previous load's measures and any pending directory. Stale means the
  // walks must run before any part is shown.
  m_pMeasured = nullptr;
  m_nPendingDirectory = -1;
  m_bStale = true;
  // A hidden page reads nothing now; its first FillIfStale on showing does the work.
  if (IsWindowVisible()) FillIfStale();
}

void CDirectoryPage::ReleaseImage() {
  Clear();
  // With no image there is nothing left to read, so the page does not count as stale.
  m_bStale = false;
  CImagePage::ReleaseImage();
}

void CDirectoryPage::TakeMeasures(const FileMeasures* measured) {
  m_pMeasured = measured;
  if (IsWindowVisible()) FillIfStale();
}

void CDirectoryPage::FillIfStale() {
  if (!m_bStale) return;
  // The page stays stale and shows only the waiting text; the next TakeMeasures call, with the
  // pass's measures, comes back here and fills the page.
  if (m_bFromPass && m_pMeasured == nullptr && HoldsPeImage()) {
    SetDlgItemText(IDC_DIRECTORY_STATUS, "计算中…");  // the pass over the file is still reading
    return;
  }
  // The flag is cleared before reading, so an image that is not PE ends here with an empty tree
  // and is not read again for this load.
  m_bStale = false;
  Clear();
  if (!HoldsPeImage()) return;
  // The current time is passed as the `now` the findings are checked against.
  m_parts = ReadDirectoryParts(*this, static_cast<int64_t>(std::time(nullptr)), m_pMeasured);
  // Parents come before their children, so every item's parent is in the tree.
  m_tree.SetRedraw(FALSE);
  m_treeItems.reserve(m_parts.parts.size());
  for (size_t i = 0; i < m_parts.parts.size(); ++i) {
    const int parent = m_parts.parts[i].parent;
    const HTREEITEM item =
        m_tree.InsertItem(m_parts.parts[i].label, parent < 0 ? TVI_ROOT : m_treeItems[static_cast<size_t>(parent)]);
    // The item data is the part's index, which OnTreeSelChanged reads back to choose the part.
    m_tree.SetItemData(item, i);
    m_treeItems.push_back(item);
  }
  m_tree.SetRedraw(TRUE);
  SetDlgItemText(IDC_DIRECTORY_STATUS, m_parts.FindingsLine());
  // The pending entry is taken and reset before SelectDirectory runs, so that call cannot store it
  // again or use it twice.
  if (const int pending = std::exchange(m_nPendingDirectory, -1); pending >= 0) SelectDirectory(pending);
}

BOOL CDirectoryPage::SelectDirectory(int directory) {
  FillIfStale();
  // The parts are still waiting for the pass's measures. The entry is kept and TRUE is returned,
  // because FillIfStale selects it once the parts exist.
  if (m_bStale && HoldsPeImage()) {
    m_nPendingDirectory = directory;  // shown once the parts are read
    return TRUE;
  }
  // PartOfDirectory returns the first part of the directory's kind, or -1 for entries with no part
  // of their own.
  const int part = m_parts.PartOfDirectory(static_cast<DirectoryIndex>(directory));
  if (part < 0) return FALSE;
  SelectPart(part);
  return TRUE;
}

BOOL CDirectoryPage::SelectPartLabelled(std::string_view prefix) {
  FillIfStale();
  for (size_t i = 0; i < m_parts.parts.size(); ++i)
    if (std::string_view(m_parts.parts[i].label).substr(0, prefix.size()) == prefix) {
      SelectPart(static_cast<int>(i));
      return TRUE;
    }
  return FALSE;
}

void CDirectoryPage::SelectPart(int part) {
  if (part >= 0 && static_cast<size_t>(part) < m_treeItems.size())
    m_tree.SelectItem(m_treeItems[static_cast<size_t>(part)]);
  else
    m_tree.SelectItem(nullptr);
  // The tree tells the page through TVN_SELCHANGED; a part already selected shows again.
  if (part != m_nShownPart) ShowPart(part);
}

// The table counts as shown only while a part is; with none, callers get null and do nothing.
CMyListCtrl* CDirectoryPage::ShownTable() { return m_nShownPart < 0 ? nullptr : &m_table; }

void CDirectoryPage::OnTreeSelChanged(NMHDR*, LRESULT* pResult) {
  const HTREEITEM item = m_tree.GetSelectedItem();
  // No selected item means part -1, which clears the table and the details.
  const int part = item ? static_cast<int>(m_tree.GetItemData(item)) : -1;
  if (part != m_nShownPart) ShowPart(part);
  *pResult = 0;
}

void CDirectoryPage::ShowPart(int part) {
  // The old rows are emptied and the table hidden before the indices reset, so a rejected part
  // leaves nothing on screen.
  if (CMyListCtrl* shown = ShownTable()) {
    shown->DeleteAllItems();
    shown->ShowWindow(SW_HIDE);
  }
  m_nShownPart = -1;
  // -2 is a row no caller passes, so the ShowDetails(-1) at the end always refills the details
  // rather than being skipped as already shown.
  m_nDetailRow = -2;
  m_details.DeleteAllItems();
  // Out-of-range parts, -1 included, leave the page with no part shown.
  if (part < 0 || static_cast<size_t>(part) >= m_parts.parts.size()) return;
  m_nShownPart = part;
  const DirectoryPart& p = m_parts.parts[static_cast<size_t>(part)];
  // The columns are set before the rows are appended, because a change of columns empties the
  // table.
  ShowColumns(*p.columns);
  m_table.DeleteAllItems();
  m_table.AppendRows(RowsOf(*this, m_parts, p));
  m_table.AutoSizeColumns();
  m_table.ShowWindow(SW_SHOW);
  ShowDetails(-1);
}

void CDirectoryPage::ShowColumns(const PartColumns& columns) {
  // The columns are compared by value. The pointer kept is to ColumnsOf's static array, so it
  // stays valid across loads.
  if (m_pTableColumns != nullptr && *m_pTableColumns == columns) return;
  m_pTableColumns = nullptr;
  // A find box left open over the old columns is closed when the columns change.
  if (ListView* view = m_table.View()) view->CloseFindBox();
  m_table.DeleteAllItems();
  // Columns are deleted from the last one down, so each remaining index stays valid during the
  // loop.
  for (int col = m_table.GetColumnCount(); col-- > 0;) m_table.DeleteColumn(col);
  m_table.SetColumns(columns.titles);
  for (int col = 0; col < m_table.GetColumnCount(); ++col)
    if (columns.IsHex(col)) m_table.SetColumnHex(col, TRUE);
  m_pTableColumns = &columns;
}

void CDirectoryPage::ShowDetails(int row) {
  // A repeated row, or no shown part, changes nothing; m_parts.parts[m_nShownPart] is only read
  // after this check.
  if (row == m_nDetailRow || m_nShownPart < 0) return;
  m_nDetailRow = row;
  m_details.DeleteAllItems();
  const DirectoryPart& p = m_parts.parts[static_cast<size_t>(m_nShownPart)];
  PartFields fields;
  if (row >= 0) fields = DetailsOf(*this, m_parts, p, static_cast<size_t>(row));
  // Row -1, or a row of a kind with no per-row details, shows the part's summary instead.
  if (fields.empty()) fields = SummaryOf(*this, m_parts, p);
  PartRows rows;
  rows.reserve(fields.size());
  // Each key and value pair becomes a two-cell row for the Field and Value columns.
  for (auto& [k, v] : fields) rows.push_back({std::move(k), std::move(v)});
  m_details.AppendRows(std::move(rows));
  m_details.AutoSizeColumns();
}

BOOL CDirectoryPage::OnNotify(int id, int code, NMHDR* pNMHDR, LRESULT* pResult) {
  // Both a selection change and a plain click refresh the details. Handling them here keeps the
  // base page from seeing them.
  if (id == IDC_DIRECTORY_TABLE && (code == LVN_ITEMCHANGED || code == NM_CLICK)) {
    if (CMyListCtrl* shown = ShownTable()) ShowDetails(shown->GetSelectedIndex());
    *pResult = 0;
    return TRUE;
  }
  return CImagePage::OnNotify(id, code, pNMHDR, pResult);
}

BOOL CDirectoryPage::OpenPartInHexView() {
  if (m_nShownPart < 0 || !HoldsPeImage() || !m_openHexView) return FALSE;
  const auto [offset, size] = BytesOf(*this, m_parts, m_parts.parts[static_cast<size_t>(m_nShownPart)]);
  // An offset or size outside the file clips to nothing. Parts whose BytesOf is {0, 0}, such as
  // Findings, get FALSE, and the key passes on.
  if (Bytes().Clip(offset, size).empty()) return FALSE;
  m_openHexView(offset, std::string());
  return TRUE;
}

BOOL CDirectoryPage::OpenRowInCodeView() {
  CMyListCtrl* shown = ShownTable();
  if (shown == nullptr || !HoldsPeImage() || !m_openCodeView) return FALSE;
  const int row = shown->GetSelectedIndex();
  if (row < 0) return FALSE;
  // CodeOf turns the selected row of the shown part into an RVA, or nothing when the row names no
  // code.
  const std::optional<uint32_t> rva =
      CodeOf(*this, m_parts, m_parts.parts[static_cast<size_t>(m_nShownPart)], static_cast<size_t>(row));
  if (!rva) return FALSE;
  m_openCodeView(*rva);
  return TRUE;
}

BOOL CDirectoryPage::PreTranslateMessage(MSG* pMsg) {
  // Each key is consumed only when its action succeeds; otherwise the base page still handles it.
  if (IsHexViewKey(pMsg, nullptr) && OpenPartInHexView()) return TRUE;
  if (IsCodeViewKey(pMsg) && OpenRowInCodeView()) return TRUE;
  return CImagePage::PreTranslateMessage(pMsg);
}

void CDirectoryPage::OnDumpPart() {
  if (m_nShownPart < 0 || !HoldsPeImage()) return;
  const auto [offset, size] = BytesOf(*this, m_parts, m_parts.parts[static_cast<size_t>(m_nShownPart)]);
  // The bytes the file holds, read in place by the window.
  const std::span<const uint8_t> bytes = Bytes().Clip(offset, size);
  if (bytes.empty()) return;
  // Titled with the part's place in the tree, which names it once (parts
  // come after the part above them).
  std::string area;
  // Walks from the part up through its parents, putting each label in front. A guard table under
  // the load configuration becomes "Load Config / CFG Functions (12)".
  for (int p = m_nShownPart; p >= 0;) {
    const DirectoryPart& part = m_parts.parts[static_cast<size_t>(p)];
    area = area.empty() ? part.label : part.label + " / " + area;
    // Only a parent with a smaller index is followed, so the walk always ends, even with malformed
    // parent links.
    p = part.parent < p ? part.parent : -1;
  }
  CMemoryDlg::ShowDump(HexDumpRows(bytes, offset), area);
}
