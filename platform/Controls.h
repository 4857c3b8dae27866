// The simple controls: statics, buttons and check boxes, edits, and the tab
// control. Each stands for the widget its dialog made from the template.
#pragma once

#include <string>

#include "Wnd.h"

class TabCtrlWidget;

class CStatic : public CWnd {};

class CButton : public CWnd {
 public:
  int GetCheck() const;  // 1 checked, 0 not
  void SetCheck(int nCheck);
  void Click();  // as if the user clicked it
};

class CEdit : public CWnd {
 public:
  // The most characters (UTF-8 bytes) the edit accepts as typed; 0: no limit.
  void SetLimitText(UINT nMax);
  UINT GetLimitText() const;
  void SetReadOnly(BOOL bReadOnly = TRUE);
};

class CTabCtrl : public CWnd {
 public:
  int InsertItem(int nItem, const std::string& text);
  int GetItemCount() const;
  int GetCurSel() const;
  int SetCurSel(int nItem);  // sends no TCN_SELCHANGE, as the list control does
  std::string GetItemText(int nItem) const;
  BOOL DeleteAllItems();
  // bLarger FALSE: turns the control's rectangle into the display area where
  // its pages lie; TRUE: the reverse.
  void AdjustRect(BOOL bLarger, CRect* rect) const;
  TabCtrlWidget* View() const;
};
