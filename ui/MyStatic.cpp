/*
 * Keeps the static's colours and font: SetBkColor remakes the brush from m_crBk, and the reflected
 * CtlColor applies both colours and returns that brush.
 */
#include "MyStatic.h"

BEGIN_MESSAGE_MAP(CMyStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

void CMyStatic::SetBkColor(COLORREF color) {
  m_crBk = color;
  // The old brush is freed before one of the new colour is made.
  m_brBk.DeleteObject();
  m_brBk.CreateSolidBrush(color);
}

void CMyStatic::SetFont(int pointSize, const std::string& faceName) {
  // The old font goes first; the control holds exactly one.
  m_pFont.reset();
  m_pFont = std::make_unique<CFont>();
  m_pFont->CreatePointFont(pointSize, faceName);
  CWnd::SetFont(m_pFont.get(), TRUE);
}

HBRUSH CMyStatic::CtlColor(CDC* pDC, UINT) {
  pDC->SetTextColor(m_crText);
  pDC->SetBkColor(m_crBk);
  return &m_brBk;
}
