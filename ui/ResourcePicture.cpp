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

QPixmap SideBySide(const std::vector<QImage>& images, const QFont& font, const QColor& color) {
  if (images.empty()) return {};
  constexpr int kGap = 12;        // between two images, and between an image and its size
  constexpr int kLargest = 4096;  // pixels across or down, beyond which everything is drawn smaller
  const QFontMetrics fm(font);
  std::vector<QString> sizes;
  std::vector<QSize> shown;  // each image's size as drawn
  std::vector<int> columns;  // the width of each image with its size
  int width = 0, height = 0;
  for (const QImage& i : images) {
    const int factor = EnlargeFactor(i.size());
    sizes.push_back(factor == 1 ? QStringLiteral("%1 × %2").arg(i.width()).arg(i.height())
                                : QStringLiteral("%1 × %2 (×%3)").arg(i.width()).arg(i.height()).arg(factor));
    shown.push_back(i.size() * factor);
    columns.push_back(std::max(shown.back().width(), fm.horizontalAdvance(sizes.back())));
    width += columns.back() + (width ? kGap : 0);
    height = std::max(height, shown.back().height());
  }
  const int total = height + kGap / 2 + fm.height();
  const double scale = std::min({1.0, double(kLargest) / std::max(width, 1), double(kLargest) / std::max(total, 1)});
  QPixmap out(std::max(1, int(width * scale)), std::max(1, int(total * scale)));
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
  p.scale(scale, scale);
  p.setFont(font);
  p.setPen(color);
  int x = 0;
  for (size_t k = 0; k < images.size(); ++k) {
    const QImage& i = images[k];
    const QSize s = shown[k];
    const QRect target(QPoint(x + (columns[k] - s.width()) / 2, height - s.height()), s);
    if (s == i.size()) {
      p.drawImage(target.topLeft(), i);
    } else {
      // Each pixel a square of whole pixels, never blurred.
      p.drawImage(target, i.scaled(s, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    p.drawText(QRect(x, height + kGap / 2, columns[k], fm.height()), Qt::AlignHCenter | Qt::AlignTop, sizes[k]);
    x += columns[k] + kGap;
  }
  return out;
}
