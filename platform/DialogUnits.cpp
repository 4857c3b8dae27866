/*
 * Works out a font's base units from its letter widths and line height, kept at one pixel or more,
 * and turns dialog units into pixels with them.
 */
#include "DialogUnits.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics fm(font);
  // The average width of the 52 Latin letters, rounded.
  const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  m_baseX = (letters + 26) / 52;
  m_baseY = fm.height();
  if (m_baseX <= 0) m_baseX = 1;
  if (m_baseY <= 0) m_baseY = 1;
}

int DialogUnits::Scale(int du, int base, int div) {
  const long long n = static_cast<long long>(du) * base;
  // Example: 7 units across at base 6 gives 42, and (42 + 2) / 4 = 11 pixels; −7 gives −11 the
  // same way.
  return static_cast<int>(n >= 0 ? (n + div / 2) / div : -((-n + div / 2) / div));
}
