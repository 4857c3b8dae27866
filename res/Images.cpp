// Our own images, drawn with QPainter on first use: the application icon
// (a page with a quill), the about picture and the pointing-hand cursor.
#include <QPainter>
#include <QPainterPath>

#include "Resources.h"

// Coordinates are in a 48-unit square scaled to size, so one drawing serves every size. At 16 the
// factor is 1/3, and the page corner (42, 45) lands at (14, 15).
QImage DrawAppIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);
  // The page, with a folded corner.
  QPainterPath page;
  page.moveTo(8, 3);
  page.lineTo(32, 3);
  page.lineTo(42, 13);
  page.lineTo(42, 45);
  page.lineTo(8, 45);
  page.closeSubpath();
  p.setPen(QPen(QColor(40, 60, 90), 2));
  p.setBrush(QColor(245, 242, 230));
  p.drawPath(page);
  p.setBrush(QColor(200, 195, 180));
  // The darker triangle fills the notch that the diagonal from (32, 3) to (42, 13) cuts off the
  // page, and so draws the fold.
  p.drawPolygon(QPolygonF({QPointF(32, 3), QPointF(32, 13), QPointF(42, 13)}));
  // Lines of "bytes".
  p.setPen(QPen(QColor(70, 110, 160), 2.5));
  // y runs 20, 26, 32 and 38. The two upper lines reach x 36, and the two below 30 stop at 26.
  for (int y = 20; y <= 38; y += 6) p.drawLine(QPointF(13, y), QPointF(y < 30 ? 36 : 26, y));
  // The quill.
  QPainterPath quill;
  // Two curves between (46, 2) and (24, 34) bow to opposite sides and close into the feather. The
  // dark stroke drawn after it is the nib.
  quill.moveTo(46, 2);
  quill.cubicTo(36, 6, 28, 18, 24, 34);
  quill.cubicTo(32, 26, 42, 16, 46, 2);
  p.setPen(QPen(QColor(120, 40, 30), 1.2));
  p.setBrush(QColor(200, 70, 50));
  p.drawPath(quill);
  p.setPen(QPen(QColor(60, 20, 10), 1.5));
  p.drawLine(QPointF(26, 31), QPointF(22, 40));
  return img;
}

namespace {

QImage DrawAboutBitmap() {
  QImage img(122, 247, QImage::Format_RGB888);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 247);
  sky.setColorAt(0, QColor(34, 58, 94));
  sky.setColorAt(1, QColor(12, 22, 40));
  p.fillRect(img.rect(), sky);
  // Columns of hex digits fading down, as a memory view seen from afar.
  QFont mono("DejaVu Sans Mono");
  mono.setPixelSize(9);
  p.setFont(mono);
  const char* digits = "4D5A9000030000000400FFFF0000B800504500004C010300";
  for (int row = 0; row < 24; ++row) {
    // Opacity falls by 7 per row, from 200 on row 0 to 39 on row 23, with a floor of 30.
    const int alpha = 200 - row * 7;
    p.setPen(QColor(120, 190, 255, alpha > 30 ? alpha : 30));
    for (int col = 0; col < 6; ++col) {
      // k is even and at most 44, so each two-character slice starts on a pair boundary and stays
      // inside the string. For example, row 3, column 5 gives 46 % 46 = 0.
      const int k = (row * 6 + col) * 2 % 46;
      p.drawText(6 + col * 19, 14 + row * 10, QString::fromLatin1(digits + k, 2));
    }
  }
  // The icon large at the bottom.
  p.drawImage(QRect(13, 150, 96, 96), DrawAppIcon(96));
  return img;
}

QImage DrawHandCursor() {
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  // Index finger pointing up, its tip at (12, 1).
  hand.moveTo(10, 3);
  hand.cubicTo(10, 0, 14, 0, 14, 3);
  hand.lineTo(14, 12);
  hand.lineTo(17, 11);
  hand.cubicTo(19, 11, 20, 12, 20, 13);
  hand.lineTo(23, 13);
  hand.cubicTo(25, 13, 26, 14, 26, 15);
  hand.lineTo(28, 16);
  hand.cubicTo(29, 17, 29, 18, 29, 19);
  hand.lineTo(28, 25);
  hand.lineTo(26, 30);
  hand.lineTo(13, 30);
  hand.lineTo(6, 21);
  hand.cubicTo(5, 19, 7, 17, 9, 19);
  hand.lineTo(10, 21);
  hand.closeSubpath();
  p.setPen(QPen(Qt::black, 1.2));
  p.setBrush(Qt::white);
  p.drawPath(hand);
  p.drawLine(QPointF(17, 12), QPointF(17, 19));
  p.drawLine(QPointF(20, 13), QPointF(20, 19));
  p.drawLine(QPointF(23, 14), QPointF(23, 19));
  return img;
}

}  // namespace

QIcon ResourceIcon(int id) {
  if (id != IDI_APP) return {};
  // Built once, on the first call for IDI_APP, then shared; other ids return before it is built.
  static const QIcon icon = [] {
    QIcon i;
    for (int s : {16, 32, 48}) i.addPixmap(QPixmap::fromImage(DrawAppIcon(s)));
    return i;
  }();
  return icon;
}

QPixmap ResourceBitmap(int id) {
  if (id != IDB_ABOUT) return {};
  return QPixmap::fromImage(DrawAboutBitmap());
}

QCursor ResourceCursor(int id) {
  if (id != IDC_HAND) return QCursor(Qt::ArrowCursor);
  // Hot spot (12, 1) is the fingertip of the drawn hand.
  return QCursor(QPixmap::fromImage(DrawHandCursor()), 12, 1);
}
