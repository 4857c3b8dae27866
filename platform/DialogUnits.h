// Dialog units: positions and sizes in templates are measured in units of the
// template font, a quarter of its average character width across and an
// eighth of its height down.
#pragma once

#include <QFont>
#include <QRect>

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }
  int X(int du) const { return Scale(du, m_baseX, 4); }
  int Y(int du) const { return Scale(du, m_baseY, 8); }
  QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

 private:
  // du * base / div, rounded half away from zero.
  static int Scale(int du, int base, int div);

  int m_baseX;
  int m_baseY;
};
