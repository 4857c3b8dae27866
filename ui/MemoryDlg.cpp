#include "MemoryDlg.h"


void CMemoryDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DUMP_LIST, m_list);
}

BOOL CMemoryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetColumns(kColumns);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle());  // the default style: no grid lines, no full-row selection
  m_list.AutoSizeColumns();
  const QIcon icon = ResourceIcon(IDI_APP);
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  return TRUE;
}

void CMemoryDlg::PostNcDestroy() { delete this; }

CMemoryDlg* CMemoryDlg::ShowDump(std::string_view text) {
  auto* dlg = new CMemoryDlg;
  if (!dlg->Create(IDD, nullptr)) {
    delete dlg;
    return nullptr;
  }
  dlg->m_list.SetRows(text);
  dlg->ShowWindow(SW_SHOW);
  return dlg;
}
