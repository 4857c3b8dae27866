// The pictures of resources as the resource page draws them: the images of an
// .ico, .cur or .bmp file put together from the image (PictureOf), read by
// Qt's image readers, and one picture holding them side by side.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct ResourcePicture {
  std::vector<QImage> images;  // the images read, in the file's order
  int count = 0;               // the images the file holds; more than were read when it holds very many
};

// Reads the images of a picture file; extension ("ico", "cur", "bmp") names
// its format. At most kMaxImages images are read, together of at most
// kMaxPictureMegabytes, so that a small hostile file (one compressed image
// claiming thousands of pixels each way, named many times) cannot make the
// page allocate much.
inline constexpr int kMaxImages = 32;
inline constexpr int kMaxPictureMegabytes = 64;
ResourcePicture ReadResourcePicture(std::span<const uint8_t> bytes, std::string_view extension);

// How many times an image is drawn as large as it is: an image smaller than
// kEnlargeBelow pixels each way is enlarged by a whole factor, pixel by pixel,
// to at least that size (16 x 16 by 2, 8 x 8 by 4, 24 x 24 by 2); larger ones 1.
inline constexpr int kEnlargeBelow = 32;
int EnlargeFactor(QSize size);

// The images side by side, bottom-aligned, each with its true size ("32 × 32",
// with the factor when enlarged: "16 × 16 (×2)") under it in font and colour;
// small images enlarged (EnlargeFactor) with crisp pixels. With a width, an
// image that would pass it starts a new row below (so that the picture need
// not be shrunk to fit its place). Everything drawn smaller when that would be
// more than 4,096 pixels across or down. A null pixmap for none.
QPixmap SideBySide(const std::vector<QImage>& images, const QFont& font, const QColor& color, int width = 0);
