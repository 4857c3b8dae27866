// Fonts, brushes and the drawing context handed to a colour request.
#pragma once

#include <QColor>
#include <QFont>
#include <string>

#include "WinDefs.h"

QColor ColorOf(COLORREF c);

// A font. CreatePointFont takes tenths of a point and a face name; names that
// the system lacks ("宋体", "MS Sans Serif", "Arial", "Courier New") resolve to
// installed families with the same role.
class CFont {
 public:
  BOOL CreatePointFont(int nPointSize, const std::string& faceName);
  void DeleteObject() { m_bCreated = false; }
  bool IsCreated() const { return m_bCreated; }
  const QFont& Font() const { return m_font; }

 private:
  QFont m_font;
  bool m_bCreated = false;
};

// A solid brush.
class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF c) { CreateSolidBrush(c); }
  BOOL CreateSolidBrush(COLORREF c) {
    m_color = c;
    m_bCreated = true;
    return TRUE;
  }
  void DeleteObject() { m_bCreated = false; }
  bool IsCreated() const { return m_bCreated; }
  COLORREF Color() const { return m_color; }

 private:
  COLORREF m_color = 0;
  bool m_bCreated = false;
};

// The colours a control's painting uses, as a colour request sets them.
class CDC {
 public:
  COLORREF SetTextColor(COLORREF c) {
    const COLORREF old = m_text;
    m_text = c;
    m_bTextSet = true;
    return old;
  }
  COLORREF SetBkColor(COLORREF c) {
    const COLORREF old = m_bk;
    m_bk = c;
    m_bBkSet = true;
    return old;
  }
  COLORREF TextColor() const { return m_text; }
  COLORREF BkColor() const { return m_bk; }
  bool TextSet() const { return m_bTextSet; }
  bool BkSet() const { return m_bBkSet; }

 private:
  COLORREF m_text = 0;
  COLORREF m_bk = RGB(255, 255, 255);
  bool m_bTextSet = false;
  bool m_bBkSet = false;
};

// The installed family that stands for a face name: the name itself when the
// system has it, otherwise a family of the same role ("宋体" a CJK family,
// "MS Sans Serif" and "Arial" a sans-serif one, "Courier New" a fixed-pitch one).
QString ResolveFontFamily(const QString& face);
// A font of face at pointSize points, resolved as above.
QFont MakeFont(const QString& face, double pointSize);
