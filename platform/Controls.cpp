/*
 * Gives MFC-style control classes their behaviour over Qt widgets. Each method casts the widget
 * behind GetSafeHwnd to the Qt or local type it needs. When there is no widget, or it is of
 * another type, the method does nothing or returns a neutral value (0, -1, empty text or FALSE).
 * The tab control's methods change the tab bar under a QSignalBlocker, so its change signals are
 * not emitted.
 */
#include "Controls.h"

#include <QAbstractButton>

#include "Widgets.h"

int CButton::GetCheck() const {
  auto* b = dynamic_cast<QAbstractButton*>(GetSafeHwnd());
  // A missing widget, or one that is not a button, reads as unchecked.
  return b && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int nCheck) {
  if (auto* b = dynamic_cast<QAbstractButton*>(GetSafeHwnd())) b->setChecked(nCheck != 0);
}

void CButton::Click() {
  if (auto* b = dynamic_cast<QAbstractButton*>(GetSafeHwnd())) b->click();
}

void CEdit::SetLimitText(UINT nMax) {
  // This needs the local EditWidget type. For any other widget the limit is not set, and
  // GetLimitText then reads 0.
  if (auto* e = dynamic_cast<EditWidget*>(GetSafeHwnd())) e->SetByteLimit(static_cast<int>(nMax));
}

UINT CEdit::GetLimitText() const {
  auto* e = dynamic_cast<EditWidget*>(GetSafeHwnd());
  return e ? static_cast<UINT>(e->ByteLimit()) : 0;
}

void CEdit::SetReadOnly(BOOL bReadOnly) {
  // This applies only when the widget is a QLineEdit.
  if (auto* e = dynamic_cast<QLineEdit*>(GetSafeHwnd())) e->setReadOnly(bReadOnly != 0);
}

TabCtrlWidget* CTabCtrl::View() const { return dynamic_cast<TabCtrlWidget*>(GetSafeHwnd()); }

int CTabCtrl::InsertItem(int nItem, const std::string& text) {
  TabCtrlWidget* t = View();
  if (t == nullptr) return -1;
  const QSignalBlocker quiet(t->Bar());  // inserting the first tab selects it without a notification
  // Returns the index Qt gives the new tab, or -1 when there is no tab widget.
  return t->Bar()->insertTab(nItem, QString::fromStdString(text));
}

int CTabCtrl::GetItemCount() const {
  TabCtrlWidget* t = View();
  return t ? t->Bar()->count() : 0;
}

int CTabCtrl::GetCurSel() const {
  TabCtrlWidget* t = View();
  return t ? t->Bar()->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int nItem) {
  TabCtrlWidget* t = View();
  // An index outside the tabs changes nothing and returns -1. Otherwise the previous index is
  // returned.
  if (t == nullptr || nItem < 0 || nItem >= t->Bar()->count()) return -1;
  const int old = t->Bar()->currentIndex();
  const QSignalBlocker quiet(t->Bar());
  t->Bar()->setCurrentIndex(nItem);
  return old;
}

std::string CTabCtrl::GetItemText(int nItem) const {
  TabCtrlWidget* t = View();
  return t ? t->Bar()->tabText(nItem).toStdString() : std::string();
}

BOOL CTabCtrl::DeleteAllItems() {
  TabCtrlWidget* t = View();
  if (t == nullptr) return FALSE;
  const QSignalBlocker quiet(t->Bar());
  while (t->Bar()->count() > 0) t->Bar()->removeTab(0);
  return TRUE;
}

void CTabCtrl::AdjustRect(BOOL bLarger, CRect* rect) const {
  TabCtrlWidget* t = View();
  if (t == nullptr) return;
  const QRect d = t->DisplayRect();
  // These are the margins between the widget's edges and its display area. For example, a 200 by
  // 100 widget showing pages at (2, 24), 196 by 74, has margins 2, 24, 2 and 2. FALSE shrinks the
  // rectangle by them and TRUE grows it.
  const int l = d.left(), top = d.top(), r = t->width() - (d.left() + d.width()), b = t->height() - (d.top() + d.height());
  if (bLarger) rect->DeflateRect(-l, -top, -r, -b);
  else rect->DeflateRect(l, top, r, b);
}
