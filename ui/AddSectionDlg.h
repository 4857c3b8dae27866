// CAddSectionDlg: the modal "增加区段" dialog (template 138) that asks for the
// new section's name, its size in hexadecimal and whether to back the file up
// first. Both texts are limited to eight bytes as typed and checked on OK.
#pragma once

#include <string>

#include "Dialog.h"
#include "Resources.h"

class CAddSectionDlg : public CDialog {
 public:
  explicit CAddSectionDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
  enum { IDD = IDD_ADDSECTION };

  std::string m_strName;  // the name edit
  std::string m_strSize;  // the size edit, hexadecimal
  int m_bBackup = 0;      // the backup check box

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};
