#include "ResourcePicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

ResourcePicture ReadResourcePicture(std::span<const uint8_t> bytes, std::string_view extension) {
  ResourcePicture picture;
  if (bytes.empty()) return picture;
  // Read in place: the bytes outlive the reader.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QByteArray(extension.data(), static_cast<qsizetype>(extension.size())));
  picture.count = std::max(reader.imageCount(), 1);
  qsizetype left = qsizetype{kMaxPictureMegabytes} << 20;  // bytes of images still allowed
  for (int i = 0; i < std::min(picture.count, kMaxImages) && left >= (1 << 20); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    // The reader refuses an image larger than what is left before allocating it.
    reader.setAllocationLimit(static_cast<int>(left >> 20));
    QImage image = reader.read();
    if (image.isNull()) continue;
    left -= image.sizeInBytes();
    picture.images.push_back(std::move(image));
  }
  if (picture.images.empty()) picture.count = 0;
  return picture;
}

int EnlargeFactor(QSize size) {
  const int side = std::max(size.width(), size.height());
  if (side <= 0 || side >= kEnlargeBelow) return 1;
  return (kEnlargeBelow + side - 1) / side;
}

QPixmap SideBySide(const std::vector<QImage>& images, const QFont& font, const QColor& color, int width) {
  if (images.empty()) return {};
  constexpr int kGap = 12;        // between two images, and between an image and its size
  constexpr int kLargest = 4096;  // pixels across or down, beyond which everything is drawn smaller
  const QFontMetrics fm(font);
  struct Cell {
    QString size;  // the text under the image
    QSize shown;   // the image's size as drawn
    int column;    // the width of the image with its text
    QPoint at;     // the top left of its column, the image bottom-aligned in its row
  };
  struct Row {
    int top, height;  // the height of its tallest image
  };
  std::vector<Cell> cells;
  std::vector<Row> rows;
  int across = 0, x = 0;
  for (const QImage& i : images) {
    const int factor = EnlargeFactor(i.size());
    Cell c{factor == 1 ? QStringLiteral("%1 × %2").arg(i.width()).arg(i.height())
                       : QStringLiteral("%1 × %2 (×%3)").arg(i.width()).arg(i.height()).arg(factor),
           i.size() * factor, 0, {}};
    c.column = std::max(c.shown.width(), fm.horizontalAdvance(c.size));
    if (rows.empty() || (width > 0 && x > 0 && x + kGap + c.column > width)) {
      rows.push_back({0, 0});
      x = 0;
    } else {
      x += kGap;
    }
    c.at = QPoint(x, static_cast<int>(rows.size() - 1));  // the row's number until its height is known
    x += c.column;
    across = std::max(across, x);
    rows.back().height = std::max(rows.back().height, c.shown.height());
    cells.push_back(std::move(c));
  }
  // The rows' tops once every row's height is known.
  int top = 0;
  for (Row& r : rows) {
    r.top = top;
    top += r.height + kGap / 2 + fm.height() + kGap;
  }
  const int total = top - kGap;
  const double scale = std::min({1.0, double(kLargest) / std::max(across, 1), double(kLargest) / std::max(total, 1)});
  QPixmap out(std::max(1, int(across * scale)), std::max(1, int(total * scale)));
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
  p.scale(scale, scale);
  p.setFont(font);
  p.setPen(color);
  for (size_t k = 0; k < images.size(); ++k) {
    const QImage& i = images[k];
    const Cell& c = cells[k];
    const Row& r = rows[static_cast<size_t>(c.at.y())];
    const QRect target(QPoint(c.at.x() + (c.column - c.shown.width()) / 2, r.top + r.height - c.shown.height()), c.shown);
    if (c.shown == i.size()) {
      p.drawImage(target.topLeft(), i);
    } else {
      // Each pixel a square of whole pixels, never blurred.
      p.drawImage(target, i.scaled(c.shown, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    p.drawText(QRect(c.at.x(), r.top + r.height + kGap / 2, c.column, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               c.size);
  }
  return out;
}
