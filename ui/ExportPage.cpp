#include "ExportPage.h"

#include "ExportDirectoryFields.h"

void CExportPage::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1030, m_list);
}

BOOL CExportPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetColumns("Ordinal|RAV|Function Name");
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.AutoSizeColumns();
  return TRUE;
}

void CExportPage::ShowExports(int kind, uint8_t* base, uint64_t size) {
  m_list.DeleteAllItems();
  for (int id : ExportDirectoryFieldIds()) SetDlgItemText(id, std::string());
  Attach(kind, base, size);
  const std::vector<ExportDirectoryField> fields = ExportDirectoryFieldsOf(*this);
  if (fields.empty()) return;  // no export directory: the page stays empty
  for (const ExportDirectoryField& f : fields) SetDlgItemText(f.id, f.value);
  m_list.SetRows(ExportText());
}
