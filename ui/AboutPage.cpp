/*
 * Handles the about tab: binds the title and features statics, colours and sizes them once the
 * dialog starts, and tracks whether the pointer is over either of two link controls. Each mouse
 * move recomputes both flags from the controls' rectangles and shows the hand cursor over a link.
 * A left click then opens the address of whichever link's flag is set.
 */
#include "AboutPage.h"

#include "Shell.h"
#include "WinApp.h"

BEGIN_MESSAGE_MAP(CAboutPage, CDialog)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CAboutPage::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_TITLE, m_title);
  DDX_Control(pDX, IDC_FEATURES, m_features);
}

BOOL CAboutPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_features.SetBkColor(RGB(242, 237, 220));
  m_features.SetTextColor(RGB(0, 87, 124));
  m_title.SetFont(140, "Arial");
  return TRUE;
}

bool CAboutPage::OverControl(int id, CPoint point) const {
  CWnd* link = GetDlgItem(id);
  if (link == nullptr) return false;
  CRect rc;
  link->GetWindowRect(&rc);
  ScreenToClient(&rc);
  return rc.PtInRect(point);
}

void CAboutPage::OnMouseMove(UINT, CPoint point) {
  // Loaded on the first move only and kept for the rest of the program.
  static const QCursor hand = ResourceCursor(IDC_HAND);
  m_bOverLink1 = OverControl(IDC_LINK1, point);
  if (m_bOverLink1) SetCursor(hand);
  m_bOverLink2 = OverControl(IDC_LINK2, point);
  if (m_bOverLink2) SetCursor(hand);
}

void CAboutPage::OnLButtonDown(UINT, CPoint) {
  // The flags of the last move decide, not the click's own position.
  if (m_bOverLink1) ShellExecute(nullptr, "open", kLink1, nullptr, nullptr, SW_SHOWNORMAL);
  if (m_bOverLink2) ShellExecute(nullptr, "open", kLink2, nullptr, nullptr, SW_SHOWNORMAL);
}
