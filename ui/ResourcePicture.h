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

// The images side by side, bottom-aligned, each with its size ("32 × 32")
// under it in font and colour; drawn smaller when that would be more than
// 4,096 pixels across or down. A null pixmap for none.
QPixmap SideBySide(const std::vector<QImage>& images, const QFont& font, const QColor& color);
