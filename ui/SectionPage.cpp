#include "SectionPage.h"

#include "AddSectionDlg.h"
#include "text/HeaderDumps.h"
#include "MemoryDlg.h"
#include "format/PeFile.h"
#include "edit/SectionInsertion.h"
#include "Shell.h"
#include "text/TableText.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/Entropy.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CSectionPage, CImagePage)
  ON_BN_CLICKED(IDC_DUMP_SECTIONS, &CSectionPage::OnDumpSections)
  ON_BN_CLICKED(IDC_ADD_SECTION, &CSectionPage::OnAddSection)
  ON_NOTIFY(NM_DBLCLK, IDC_SECTION_LIST, &CSectionPage::OnDblclkSection)
END_MESSAGE_MAP()

void CSectionPage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SECTION_LIST, m_list);
}

BOOL CSectionPage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_dwDefaultSize = 0;
  m_list.SetColumns("名称|V Addr.|V Size|R Offset|R Size|标志|长名称|熵", {1, 2, 3, 4, 5});
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_list.AutoSizeColumns();
  m_pFile = nullptr;
  return TRUE;
}

void CSectionPage::ShowSections(int kind, uint8_t* base, uint64_t size) {
  m_list.DeleteAllItems();
  AttachImage(kind, base, size);
  if (!IsPeKind(kind)) return;
  m_dwDefaultSize = GetOptionalHeader() != nullptr ? SectionAlignmentField() : 0;
  // One row per section, all in one fill: a table may hold 65,535 of them.
  // Without sections the list stays empty and keeps its column widths.
  if (GetSectionCount() > 0) m_list.AppendRows(SectionRows());
  m_list.AutoSizeColumns();
  // The entropy reads every section's raw data: only when the page is seen.
  m_bEntropyStale = GetSectionCount() > 0;
  m_measuredEntropy.reset();  // that of the last load
  if (IsWindowVisible()) ShowEntropyIfStale();
}

void CSectionPage::ShowEntropyIfStale() {
  if (!m_bEntropyStale || !HoldsPeImage()) return;
  if (!m_measuredEntropy && m_bEntropyFromPass) return;  // it comes with the pass over the file
  m_bEntropyStale = false;
  const std::vector<SectionEntropy> entropy = m_measuredEntropy ? *m_measuredEntropy : SectionEntropies(*this);
  const int column = m_list.GetColumnCount() - 1;
  for (int i = 0; i < m_list.GetItemCount() && static_cast<size_t>(i) < entropy.size(); ++i) {
    if (!entropy[static_cast<size_t>(i)].entropy) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", *entropy[static_cast<size_t>(i)].entropy);
    m_list.SetItemText(i, column, text);
  }
}

void CSectionPage::TakeMeasuredEntropy(std::vector<SectionEntropy> entropy) {
  m_measuredEntropy = std::move(entropy);
  if (IsWindowVisible()) ShowEntropyIfStale();
}

std::vector<std::vector<std::string>> CSectionPage::SectionRows() {
  std::vector<std::vector<std::string>> rows = ParseTable(SectionTableText());
  for (size_t i = 0; i < rows.size(); ++i) {
    const IMAGE_SECTION_HEADER* h = GetSectionHeader(static_cast<int>(i));
    if (h == nullptr) break;
    // "/4" names its text in the COFF string table (".debug_info").
    const std::optional<std::string> longName = LongSectionName(*this, *h);
    rows[i].push_back(longName ? DecodeCp936(*longName) : std::string());
    rows[i].push_back(std::string());  // the entropy, once the page is seen
  }
  return rows;
}

void CSectionPage::ReleaseImage() {
  m_list.DeleteAllItems();
  m_bEntropyStale = false;
  m_measuredEntropy.reset();
  CImagePage::ReleaseImage();
}

bool CSectionPage::HoldsLoadedImage() const {
  return HoldsPeImage() && m_pFile != nullptr && m_pFile->Base() == GetBase();
}

void CSectionPage::OnDumpSections() {
  if (!HoldsLoadedImage()) return;
  // A window opens even for an empty table, then without rows.
  CMemoryDlg::ShowDump(HeaderDumpRows(*this, HeaderArea::kSections), "节表");
}

void CSectionPage::OnAddSection() {
  if (!HoldsLoadedImage()) return;
  CAddSectionDlg dlg;
  dlg.m_strName = "mobu";
  dlg.m_strSize = Hex32(m_dwDefaultSize);
  if (dlg.DoModal() != IDOK) return;
  // The loader may have changed while the dialog was open.
  if (!HoldsLoadedImage()) return;

  const InsertionResult r = InsertSection(*m_pFile, *this, dlg.m_strName, dlg.m_strSize, dlg.m_bBackup != 0);
  if (r.outcome == InsertionResult::kRefused) {
    // Nothing was written and the file is still loaded as it was.
    AfxMessageBox(r.message);
    // A file that changed since it was loaded is shown as it is now.
    if (r.fileChanged) {
      Detach();
      if (m_reload) m_reload();
    }
    return;
  }
  // The file has been closed: the main window loads it again and refills
  // every page.
  Detach();
  if (m_reload) m_reload();
  // The backup's name may not be the one the user expects (a free name is
  // taken when the usual one exists): say which it is.
  if (!r.backupPath.empty()) AfxMessageBox(r.message + "备份文件：" + r.backupPath, MB_ICONINFORMATION);
}

void CSectionPage::OnDblclkSection(NMHDR*, LRESULT* pResult) {
  OpenSelectedInHexView();
  *pResult = 0;
}

BOOL CSectionPage::OpenSelectedInHexView() {
  // Row i is section i, whatever order the list shows.
  const int row = m_list.GetSelectedIndex();
  const IMAGE_SECTION_HEADER* h = row >= 0 && HoldsLoadedImage() ? GetSectionHeader(row) : nullptr;
  if (h == nullptr || !m_openHexView) return FALSE;
  std::string note;
  if (h->SizeOfRawData == 0)
    note = "区段 " + DecodeCp936(SectionNameText(*h)) + " 在文件中没有数据（SizeOfRawData 为 0）";
  m_openHexView(h->PointerToRawData, note);
  return TRUE;
}

BOOL CSectionPage::PreTranslateMessage(MSG* pMsg) {
  // Enter on the list, or Ctrl+H anywhere on the page with a row selected.
  if (IsHexViewKey(pMsg, &m_list) && OpenSelectedInHexView()) return TRUE;
  return CImagePage::PreTranslateMessage(pMsg);
}
