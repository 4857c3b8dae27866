#include "DataDicPage.h"

#include "text/AddressConverter.h"
#include "text/ByteSearch.h"
#include "text/HeaderDumps.h"
#include "MemoryDlg.h"
#include "SelectableText.h"

BEGIN_MESSAGE_MAP(CDataDicPage, CImagePage)
  ON_BN_CLICKED(IDC_CONVERT, &CDataDicPage::OnConvert)
  ON_BN_CLICKED(IDC_DUMP_DIRECTORIES, &CDataDicPage::OnDumpDataDirectory)
  ON_NOTIFY(NM_DBLCLK, IDC_DIRECTORY_LIST, &CDataDicPage::OnDblclkDirectory)
END_MESSAGE_MAP()

void CDataDicPage::DoDataExchange(CDataExchange* pDX) {
  CImagePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DIRECTORY_LIST, m_list);
}

BOOL CDataDicPage::OnInitDialog() {
  CImagePage::OnInitDialog();
  m_list.SetColumns("名称|RVA|Size", {1, 2});
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_list.AutoSizeColumns();
  m_list.DeleteAllItems();
  // The converter's results can be selected and copied.
  for (int id : {IDC_FOA, IDC_VA, IDC_RVA_SECTION})
    if (CWnd* c = GetDlgItem(id)) MakeTextSelectable(c->GetSafeHwnd());
  return TRUE;
}

void CDataDicPage::ShowDataDirectories(int kind, uint8_t* base, uint64_t size) {
  m_list.DeleteAllItems();
  for (int id : {IDC_FOA, IDC_RVA, IDC_VA, IDC_RVA_SECTION}) SetDlgItemText(id, std::string());
  AttachImage(kind, base, size);
  m_list.SetRows(DataDirectoryText());
}

void CDataDicPage::ReleaseImage() {
  m_list.DeleteAllItems();
  CImagePage::ReleaseImage();
}

BOOL CDataDicPage::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'H' && pMsg->modifiers == MK_CONTROL && OpenConvertedInHexView())
    return TRUE;
  if (IsCodeViewKey(pMsg) && OpenConvertedInCodeView()) return TRUE;
  CWnd* rva = GetDlgItem(IDC_RVA);
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && rva && pMsg->hwnd == rva->GetSafeHwnd()) {
    OnConvert();
    return TRUE;
  }
  // Enter on the list (not in its find box) opens the selected directory.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && !pMsg->modifiers && m_list.GetSafeHwnd() &&
      pMsg->hwnd == m_list.GetSafeHwnd()) {
    OpenSelectedDirectory();
    return TRUE;
  }
  return CImagePage::PreTranslateMessage(pMsg);
}

void CDataDicPage::OnDblclkDirectory(NMHDR*, LRESULT* pResult) {
  OpenSelectedDirectory();
  *pResult = 0;
}

void CDataDicPage::OpenSelectedDirectory() {
  // Row i is directory entry i: the list is filled in entry order.
  const int row = m_list.GetSelectedIndex();
  if (row >= 0 && row < 16 && HoldsPeImage() && m_openDirectory) m_openDirectory(row);
}

void CDataDicPage::OnConvert() {
  UpdateData(TRUE);
  for (int id : {IDC_FOA, IDC_VA, IDC_RVA_SECTION}) SetDlgItemText(id, std::string());
  // A page that holds no image (before the first PE load, after a load that
  // is not one) shows nothing and reads nothing.
  const RvaConversion r = ConvertRva(*this, GetDlgItemText(IDC_RVA));
  switch (r.outcome) {
    case RvaConversion::kBadInput:
      // The input stays as typed, to be mended; the offset's field says why.
      SetDlgItemText(IDC_FOA, r.message);
      break;
    case RvaConversion::kNothing:
      break;
    case RvaConversion::kConverted:
      SetDlgItemText(IDC_FOA, r.foa);
      SetDlgItemText(IDC_VA, r.va);
      SetDlgItemText(IDC_RVA_SECTION, r.section);
      break;
  }
}

void CDataDicPage::OnDumpDataDirectory() {
  // Always a window: an empty one when the page holds no PE image.
  CMemoryDlg::ShowDump(HeaderDumpRows(*this, HeaderArea::kDirectories), "数据目录");
}

BOOL CDataDicPage::OpenConvertedInCodeView() {
  // Converted: the VA stands beside the RVA typed.
  if (GetDlgItemText(IDC_VA).empty() || !HoldsPeImage() || !m_openCodeView) return FALSE;
  const std::optional<uint64_t> rva = ParseHexNumber(RvaDigits(GetDlgItemText(IDC_RVA)));
  if (!rva) return FALSE;
  m_openCodeView(*rva);
  return TRUE;
}

BOOL CDataDicPage::OpenConvertedInHexView() {
  const std::string foa = GetDlgItemText(IDC_FOA);
  if (foa.empty() || !HoldsPeImage() || !m_openHexView) return FALSE;
  const auto offset = ParseHexNumber(foa);
  if (!offset) return FALSE;
  m_openHexView(*offset, std::string());
  return TRUE;
}
