// CMyStatic: a static that carries its own text colour, background colour
// (with the solid brush that paints it) and font. The framework hands the
// static's colour requests back to it (reflection), so it alone decides them.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"
#include "Gdi.h"

class CMyStatic : public CStatic {
 public:
  CMyStatic() { m_brBk.CreateSolidBrush(m_crBk); }
  ~CMyStatic() override = default;

  // Shows at the next painting; no repaint is asked for.
  void SetTextColor(COLORREF color) { m_crText = color; }
  // Replaces the background colour and its brush; shows at the next painting.
  void SetBkColor(COLORREF color);
  // Replaces the control's font with one of pointSize tenths of a point in
  // faceName (resolved to an installed family of the same role).
  void SetFont(int pointSize, const std::string& faceName);
  // The reflected colour request: the text in m_crText on m_crBk, the rest of
  // the control filled with the returned brush.
  HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

  COLORREF m_crText = RGB(0, 0, 0);
  COLORREF m_crBk = RGB(255, 255, 255);
  CBrush m_brBk;                  // always a solid brush of m_crBk
  std::unique_ptr<CFont> m_pFont;  // the font set by SetFont, null until then

  DECLARE_MESSAGE_MAP()
};
