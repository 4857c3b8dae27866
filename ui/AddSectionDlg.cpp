#include "AddSectionDlg.h"


// OK is a control of its own, not IDOK: its click runs the usual OK handling.
BEGIN_MESSAGE_MAP(CAddSectionDlg, CDialog)
  ON_BN_CLICKED(IDC_ADD_SECTION_OK, &CAddSectionDlg::OnOK)
END_MESSAGE_MAP()

void CAddSectionDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NEW_SECTION_NAME, m_strName);
  DDV_MaxChars(pDX, m_strName, 8);
  DDX_Text(pDX, IDC_NEW_SECTION_SIZE, m_strSize);
  DDV_MaxChars(pDX, m_strSize, 8);
  DDX_Check(pDX, IDC_BACKUP, m_bBackup);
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
