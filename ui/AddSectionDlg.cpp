#include "AddSectionDlg.h"

#include "Resources.h"

// OK is control 1046, not IDOK: its click runs the usual OK handling.
BEGIN_MESSAGE_MAP(CAddSectionDlg, CDialog)
  ON_BN_CLICKED(1046, &CAddSectionDlg::OnOK)
END_MESSAGE_MAP()

void CAddSectionDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1044, m_strName);
  DDV_MaxChars(pDX, m_strName, 8);
  DDX_Text(pDX, 1045, m_strSize);
  DDV_MaxChars(pDX, m_strSize, 8);
  DDX_Check(pDX, 1048, m_bBackup);
}

BOOL CAddSectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const QIcon icon = ResourceIcon(IDI_APP);
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  // The backup box is ticked every time the dialog opens.
  m_bBackup = 1;
  UpdateData(FALSE);
  return TRUE;
}
