// CAddSectionDlg: the modal "增加区段" dialog (template 138) that asks for the
// new section's name, its size in hexadecimal and whether to back the file up
// first. Both texts are limited to eight bytes as typed and checked on OK.
#pragma once

#include <string>

#include "Dialog.h"

class CAddSectionDlg : public CDialog {
 public:
  explicit CAddSectionDlg(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
  enum { IDD = 138 };

  std::string m_strName;  // edit 1044
  std::string m_strSize;  // edit 1045, hexadecimal
  int m_bBackup = 0;      // check box 1048

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};
