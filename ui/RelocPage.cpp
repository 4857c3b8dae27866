/*
 * Fills the block list from a walk of the image's relocation table and keeps that walk in m_table,
 * trimmed so row i of the list is block i. A block's entries are read from the image only when its
 * row is selected. ShowRelocations and ReleaseImage both empty the entry list before m_table
 * changes.
 */
#include "RelocPage.h"

BEGIN_MESSAGE_MAP(CRelocPage, CImagePage)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_RELOC_BLOCK_LIST, &CRelocPage::OnBlockChanged)
  ON_NOTIFY(NM_CLICK, IDC_RELOC_BLOCK_LIST, &CRelocPage::OnBlockChanged)
  ON_NOTIFY(NM_DBLCLK, IDC_RELOC_BLOCK_LIST, &CRelocPage::OnDblclkBlock)
END_MESSAGE_MAP()

void CRelocPage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RELOC_BLOCK_LIST, m_blockList);
  DDX_Control(pDX, IDC_RELOC_ENTRY_LIST, m_entryList);
}

BOOL CRelocPage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_blockList.SetColumns("PageRVA|SizeOfBlock|Entries|Section", {0, 1, 2});
  m_blockList.SetExtendedStyle(m_blockList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_blockList.AutoSizeColumns();
  m_entryList.SetColumns("Offset|Type|RVA|Value", {0, 2, 3});
  m_entryList.SetExtendedStyle(m_entryList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_entryList.AutoSizeColumns();
  return TRUE;
}

void CRelocPage::ShowRelocations(int kind, uint8_t* base, uint64_t size) {
  // Resets m_nEntryRow too, so that selecting row 0 of the new table is not taken as "unchanged"
  // and skipped.
  ShowEntries(-1);
  m_blockList.DeleteAllItems();
  AttachImage(kind, base, size);
  // Reads the image attached just above, so it must come after AttachImage.
  m_table = WalkRelocations(*this);
  m_blockList.SetRows(RelocBlockText(m_table));
  // Section names are escaped in table text, so row i is block i.
  if (static_cast<size_t>(m_blockList.GetItemCount()) < m_table.blocks.size())
    m_table.blocks.resize(static_cast<size_t>(m_blockList.GetItemCount()));
}

void CRelocPage::ReleaseImage() {
  ShowEntries(-1);
  m_blockList.DeleteAllItems();
  // Emptied before the base releases the image, so no later selection or hex-view key reads blocks
  // of a released image.
  m_table = RelocTable();
  CImagePage::ReleaseImage();
}

void CRelocPage::ShowEntries(int row) {
  m_nEntryRow = row;
  m_entryList.DeleteAllItems();
  if (row >= 0 && static_cast<size_t>(row) < m_table.blocks.size())
    m_entryList.SetRows(RelocEntryText(*this, m_table.blocks[static_cast<size_t>(row)]));
}

void CRelocPage::OnBlockChanged(NMHDR*, LRESULT* pResult) {
  const int row = m_blockList.GetSelectedIndex();
  // Item-change and click notifications both arrive here; a row already shown is not read again.
  if (row != m_nEntryRow) ShowEntries(row);
  *pResult = 0;
}

void CRelocPage::OnDblclkBlock(NMHDR*, LRESULT* pResult) {
  OpenSelectedInHexView();
  *pResult = 0;
}

BOOL CRelocPage::OpenSelectedInHexView() {
  const int row = m_blockList.GetSelectedIndex();
  if (row < 0 || static_cast<size_t>(row) >= m_table.blocks.size() || !HoldsPeImage() || !m_openHexView) return FALSE;
  m_openHexView(m_table.blocks[static_cast<size_t>(row)].fileOffset, std::string());
  return TRUE;
}

BOOL CRelocPage::PreTranslateMessage(MSG* pMsg) {
  // Only a key that opens a block is consumed; every other message goes to the base page.
  if (IsHexViewKey(pMsg, &m_blockList) && OpenSelectedInHexView()) return TRUE;
  return CImagePage::PreTranslateMessage(pMsg);
}
