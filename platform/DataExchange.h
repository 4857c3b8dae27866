// Dialog data exchange: moves values between a dialog's members and its
// controls (UpdateData), and validates them on the way in.
#pragma once

#include <string>

#include "WinDefs.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  // Marks the exchange as failed; the control last exchanged gets the focus.
  void Fail();
  bool Failed() const { return m_bFailed; }

  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
  int m_idLastControl = 0;

 private:
  bool m_bFailed = false;
};

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Binds the object to the control (once), so that it stands for it.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// For the edit last exchanged: limits it to nChars (UTF-8 bytes) as typed;
// on the way in refuses a longer value with a message, failing the exchange.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars);
