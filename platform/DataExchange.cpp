/*
 * Implements dialog data exchange over the dialog's controls, found by ID. Every DDX and DDV
 * function returns at once after a failure, so one refused value skips the rest of the exchange.
 * Each DDX call records its control ID, which DDV_MaxChars and Fail use, so a DDV call must follow
 * the DDX call for its control.
 */
#include "DataExchange.h"

#include <QAbstractButton>

#include "Controls.h"
#include "MultiByteLength.h"
#include "Shell.h"
#include "Wnd.h"

void CDataExchange::Fail() {
  m_bFailed = true;
  // The focus goes back to the control last exchanged, when it can still be found.
  if (QWidget* w = FindControl(m_pDlgWnd->GetSafeHwnd(), m_idLastControl)) w->setFocus();
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
  if (pDX->Failed()) return;
  pDX->m_idLastControl = nIDC;
  if (pDX->m_bSaveAndValidate) value = pDX->m_pDlgWnd->GetDlgItemText(nIDC);
  else pDX->m_pDlgWnd->SetDlgItemText(nIDC, value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  if (pDX->Failed()) return;
  pDX->m_idLastControl = nIDC;
  auto* b = dynamic_cast<QAbstractButton*>(FindControl(pDX->m_pDlgWnd->GetSafeHwnd(), nIDC));
  // A missing control, or one that is not a button, leaves the value untouched.
  if (b == nullptr) return;
  if (pDX->m_bSaveAndValidate) value = b->isChecked() ? 1 : 0;
  else b->setChecked(value != 0);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // An object already bound to a widget is not bound again.
  if (pDX->Failed() || rControl.GetSafeHwnd() != nullptr) return;
  if (QWidget* w = FindControl(pDX->m_pDlgWnd->GetSafeHwnd(), nIDC)) rControl.SubclassWindow(w);
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars) {
  if (pDX->Failed()) return;
  if (!pDX->m_bSaveAndValidate) {
    // On the way out, the limit is set only when the last exchanged control is a CEdit.
    if (auto* edit = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl)))
      edit->SetLimitText(static_cast<UINT>(nChars));
    return;
  }
  // The length is counted in multibyte units, not characters. A longer value shows the message and
  // fails the exchange, returning the focus to the edit.
  if (MultiByteLength(value) > static_cast<size_t>(nChars)) {
    AfxMessageBox("请输入不超过 " + std::to_string(nChars) + " 个字符。");
    pDX->Fail();
  }
}
