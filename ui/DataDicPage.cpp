#include "DataDicPage.h"

#include "AddressConverter.h"
#include "HeaderDumps.h"
#include "MemoryDlg.h"

BEGIN_MESSAGE_MAP(CDataDicPage, CDialog)
  ON_BN_CLICKED(1027, &CDataDicPage::OnConvert)
  ON_BN_CLICKED(1051, &CDataDicPage::OnDumpDataDirectory)
END_MESSAGE_MAP()

void CDataDicPage::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1021, m_list);
}

BOOL CDataDicPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetColumns("名称|RVA|Size");
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_list.AutoSizeColumns();
  m_list.DeleteAllItems();
  return TRUE;
}

void CDataDicPage::ShowDataDirectories(int kind, uint8_t* base, uint64_t size) {
  m_list.DeleteAllItems();
  for (int id : {1026, 1025, 1028, 1029}) SetDlgItemText(id, std::string());
  Attach(kind, base, size);
  m_list.SetRows(DataDirectoryText());
}

void CDataDicPage::OnConvert() {
  UpdateData(TRUE);
  for (int id : {1026, 1028, 1029}) SetDlgItemText(id, std::string());
  // A page that holds no image (before the first PE load, after a load that
  // is not one) shows nothing and reads nothing.
  const RvaConversion r = ConvertRva(*this, GetDlgItemText(1025));
  switch (r.outcome) {
    case RvaConversion::kClearInput:
      SetDlgItemText(1025, std::string());
      break;
    case RvaConversion::kNothing:
      break;
    case RvaConversion::kConverted:
      SetDlgItemText(1026, r.foa);
      SetDlgItemText(1028, r.va);
      SetDlgItemText(1029, r.section);
      break;
  }
}

void CDataDicPage::OnDumpDataDirectory() {
  // Always a window: an empty one when the page holds no PE image.
  CMemoryDlg::ShowDump(HeaderDumpText(*this, HeaderArea::kDirectories));
}
