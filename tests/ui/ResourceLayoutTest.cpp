// The resource page as the window grows (the entry list takes a share of the
// height), and small pictures drawn enlarged with crisp pixels.
#include "PageTestSupport.h"
#include "ResourcePicture.h"

namespace {

class ResourceLayoutTest : public PageTest {};

TEST_F(ResourceLayoutTest, EntryListAndPreviewShareTheExtraHeight) {
  dlg.ShowWindow(SW_SHOW);
  ShowTab(5);
  CResourcePage& page = dlg.m_resourcePage;
  QWidget* list = page.m_dataList.GetSafeHwnd();
  QWidget* preview = page.m_versionList.GetSafeHwnd();
  QWidget* label = page.GetDlgItem(IDC_RESOURCE_CONTENT)->GetSafeHwnd();
  QWidget* tree = page.m_tree.GetSafeHwnd();
  const QRect list0 = list->geometry(), preview0 = preview->geometry(), label0 = label->geometry();
  const int tree0 = tree->height();
  const int bottoms0 = tree->y() + tree->height() - (preview0.y() + preview0.height());

  dlg.GetSafeHwnd()->resize(dlg.GetSafeHwnd()->size() + QSize(0, 400));
  QCoreApplication::processEvents();
  const int grown = tree->height() - tree0;
  ASSERT_GE(grown, 390);
  // Both grow, in proportion to their heights; the line between them keeps
  // its place under the list, and the preview still ends with the tree.
  EXPECT_GT(list->height() - list0.height(), grown / 5);
  EXPECT_GT(preview->height() - preview0.height(), grown / 2);
  EXPECT_NEAR(list->height() - list0.height() + preview->height() - preview0.height(), grown, 2);
  EXPECT_EQ(label->y() - (list->y() + list->height()), label0.y() - (list0.y() + list0.height()));
  EXPECT_EQ(preview->y() - (label->y() + label->height()), preview0.y() - (label0.y() + label0.height()));
  EXPECT_EQ(tree->y() + tree->height() - (preview->y() + preview->height()), bottoms0);
  for (QWidget* w : {page.m_manifest.GetSafeHwnd(), page.m_picture.GetSafeHwnd()}) EXPECT_EQ(w->geometry(), preview->geometry());
}

TEST(ResourcePictureTest, SmallImagesAreEnlargedByWholeFactors) {
  const struct {
    QSize size;
    int factor;
  } cases[] = {{{16, 16}, 2}, {{8, 8}, 4}, {{24, 24}, 2}, {{31, 31}, 2}, {{32, 32}, 1},
               {{48, 48}, 1}, {{256, 256}, 1}, {{16, 32}, 1}, {{1, 1}, 32}, {{0, 0}, 1}};
  for (const auto& c : cases) EXPECT_EQ(EnlargeFactor(c.size), c.factor) << c.size.width() << "x" << c.size.height();
}

TEST(ResourcePictureTest, EnlargedPixelsStayCrispAndTheTrueSizeIsWritten) {
  // A checkerboard of single pixels: any blur would mix its two colours.
  QImage small(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) small.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  QImage large(32, 32, QImage::Format_ARGB32);
  large.fill(qRgb(0, 255, 0));
  QFont font;
  const QImage out = SideBySide({large, small}, font, Qt::black).toImage();
  const QFontMetrics fm(font);
  // The small one drawn at 32 x 32, each pixel a 2 x 2 square of its own colour.
  EXPECT_GE(out.width(), 32 + 12 + std::max(32, fm.horizontalAdvance("16 × 16 (×2)")));
  EXPECT_GE(out.height(), 32 + fm.height());
  int found = -1;  // the left edge of the enlarged picture
  for (int x = 32; x < out.width() && found < 0; ++x)
    if (out.pixelColor(x, 0) == QColor(0, 0, 255)) found = x;
  ASSERT_GE(found, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(out.pixel(found + x, y), small.pixel(x / 2, y / 2)) << x << "," << y;
}

// Given the width of its place, the picture goes on in rows below instead of
// being drawn smaller; each row as tall as its tallest image.
TEST(ResourcePictureTest, ImagesWrapIntoRowsAsWideAsTheirPlace) {
  QImage big(64, 64, QImage::Format_ARGB32), small(32, 32, QImage::Format_ARGB32);
  big.fill(Qt::blue);
  small.fill(Qt::red);
  const QFont font;
  const int line = QFontMetrics(font).height();
  const std::vector<QImage> images{big, small, small, small};
  const QPixmap oneRow = SideBySide(images, font, Qt::black);
  EXPECT_GE(oneRow.width(), 64 + 3 * 32 + 3 * 12);
  EXPECT_LT(oneRow.height(), 64 + 2 * line + 20);
  const QPixmap rows = SideBySide(images, font, Qt::black, 64 + 12 + 32 + 12);  // the first two fit a row
  EXPECT_LE(rows.width(), 64 + 12 + 32 + 12);
  EXPECT_GE(rows.height(), 64 + 32 + 2 * line + 12);
  const QImage shown = rows.toImage();
  // The third image starts the second row, at the left.
  bool redBelow = false;
  for (int y = 64 + line; y < shown.height() && !redBelow; ++y) redBelow = shown.pixelColor(16, y) == QColor(Qt::red);
  EXPECT_TRUE(redBelow);
}

}  // namespace
