// The about page: the colours and fonts of its two CMyStatic controls, the
// hand cursor over the links and the link a click opens.
#include <QMouseEvent>

#include "AboutPage.h"
#include "Gdi.h"
#include "PageTestSupport.h"

namespace {

class AboutPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // Records each shell-execute request as "verb file" in opened instead of running it.
    SetShellExecuteHook([this](const std::string& verb, const std::string& file) { opened.push_back(verb + " " + file); });
    ShowTab(8);
  }
  void TearDown() override {
    // The hook captures this, so it is cleared before the fixture is torn down.
    SetShellExecuteHook(nullptr);
    PageTest::TearDown();
  }
  CAboutPage& page() { return dlg.m_aboutPage; }
  QWidget* Control(int id) { return page().GetDlgItem(id)->GetSafeHwnd(); }
  // Delivers the event to the page widget itself, not to a child control. The same button is
  // passed as the pressed button and as the held buttons.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    QWidget* w = page().GetSafeHwnd();
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  void MoveTo(QPoint at) { Send(QEvent::MouseMove, at); }
  void Click(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
  // True only when a cursor was set explicitly on the page and it is a bitmap cursor with hot spot
  // 12,1, not a standard shape.
  bool HandShown() {
    const QWidget* w = page().GetSafeHwnd();
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::BitmapCursor &&
           w->cursor().hotSpot() == QPoint(12, 1);
  }

  std::vector<std::string> opened;
};

// Counts pixels exactly equal to c; blended text edges do not count.
int PixelsOf(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

TEST_F(AboutPageTest, FeaturesAndTitleHaveTheirColoursAndFonts) {
  // The values are COLORREFs laid out 0x00BBGGRR. 0x7C5700 is red 0, green 0x57 = 87, blue 0x7C =
  // 124, and 0xDCEDF2 is red 242, green 237, blue 220, the colours the painted images are checked
  // against below.
  EXPECT_EQ(page().m_features.m_crText, 0x7C5700u);
  EXPECT_EQ(page().m_features.m_crBk, 0xDCEDF2u);
  EXPECT_EQ(page().m_features.m_brBk.Color(), 0xDCEDF2u);
  EXPECT_EQ(page().m_title.m_crText, 0x000000u);
  EXPECT_EQ(page().m_title.m_crBk, 0xFFFFFFu);
  ASSERT_NE(page().m_title.m_pFont, nullptr);
  EXPECT_EQ(Control(IDC_TITLE)->font().pointSizeF(), 14.0);
  EXPECT_EQ(Control(IDC_TITLE)->font().family(), ResolveFontFamily("Arial"));
  // Without a font of its own, the features control shows the page's font.
  EXPECT_EQ(page().m_features.m_pFont, nullptr);
  EXPECT_EQ(Control(IDC_FEATURES)->font(), page().GetSafeHwnd()->font());

  // As painted: text in red 0, green 87, blue 124 on red 242, green 237, blue
  // 220, the empty part of the control in the same light colour.
  const QImage features = Control(IDC_FEATURES)->grab().toImage();
  EXPECT_EQ(features.pixelColor(features.width() - 2, features.height() - 2), QColor(242, 237, 220));
  EXPECT_GT(PixelsOf(features, QColor(0, 87, 124)), 0);
  const QImage title = Control(IDC_TITLE)->grab().toImage();
  EXPECT_EQ(title.pixelColor(title.width() - 2, title.height() - 2), QColor(255, 255, 255));
  EXPECT_GT(PixelsOf(title, QColor(0, 0, 0)), 20);
}

TEST_F(AboutPageTest, SetFontKeepsOneFontAndSetBkColorRepaintsWithTheNewBrush) {
  CMyStatic& title = page().m_title;
  // The size is in tenths of a point, so 180 gives 18.0. After two calls the control shows the
  // second font, the one m_pFont holds.
  title.SetFont(100, "Arial");
  title.SetFont(180, "Arial");
  ASSERT_NE(title.m_pFont, nullptr);
  EXPECT_EQ(Control(IDC_TITLE)->font(), title.m_pFont->Font());
  EXPECT_EQ(Control(IDC_TITLE)->font().pointSizeF(), 18.0);

  title.SetBkColor(RGB(10, 200, 30));
  EXPECT_EQ(title.m_brBk.Color(), RGB(10, 200, 30));
  const QImage img = Control(IDC_TITLE)->grab().toImage();
  EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), QColor(10, 200, 30));

  CDC dc;
  // The brush the control paints with is the new colour.
  const HBRUSH brush = title.CtlColor(&dc, CTLCOLOR_STATIC);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->Color(), RGB(10, 200, 30));
  EXPECT_EQ(dc.BkColor(), RGB(10, 200, 30));
  EXPECT_EQ(dc.TextColor(), RGB(0, 0, 0));
}

TEST_F(AboutPageTest, HandOverALinkAndAClickOpensThatLinkOnly) {
  const QPoint link1 = Control(IDC_LINK1)->geometry().center();
  const QPoint link2 = Control(IDC_LINK2)->geometry().center();
  const QPoint off = Control(IDC_FEATURES)->geometry().center();
  EXPECT_EQ(page().GetDlgItemText(IDC_LINK1), CAboutPage::kLink1);

  MoveTo(link1);
  EXPECT_TRUE(page().m_bOverLink1);
  EXPECT_FALSE(page().m_bOverLink2);
  EXPECT_TRUE(HandShown());
  Click(link1);
  // A click opens the link the pointer was last moved over, with the verb "open".
  EXPECT_EQ(opened, std::vector<std::string>{std::string("open ") + CAboutPage::kLink1});

  opened.clear();
  MoveTo(link2);
  EXPECT_FALSE(page().m_bOverLink1);
  EXPECT_TRUE(page().m_bOverLink2);
  EXPECT_TRUE(HandShown());
  Click(link2);
  EXPECT_EQ(opened, std::vector<std::string>{std::string("open ") + CAboutPage::kLink2});

  opened.clear();
  MoveTo(off);
  EXPECT_FALSE(page().m_bOverLink1 || page().m_bOverLink2);
  EXPECT_FALSE(HandShown());
  Click(link1);  // the last move decides, not where the click lands
  EXPECT_TRUE(opened.empty());

  // The rectangle's left and top edges belong to it, the right and bottom ones do not.
  const QRect r = Control(IDC_LINK1)->geometry();
  MoveTo(r.topLeft());
  EXPECT_TRUE(page().m_bOverLink1);
  // QRect::right() is left + width - 1, so left + width is the first column outside the link.
  MoveTo(QPoint(r.left() + r.width(), r.top()));
  EXPECT_FALSE(page().m_bOverLink1);
}

TEST_F(AboutPageTest, TextsNameQuilletAndPointAtPublicDocumentation) {
  EXPECT_NE(page().GetDlgItemText(IDC_TITLE).find("Quillet"), std::string::npos);
  EXPECT_NE(page().GetDlgItemText(IDC_FEATURES).find("PE32"), std::string::npos);
  // rfind from position 0 matches only at the start, so this checks a prefix.
  EXPECT_EQ(std::string(CAboutPage::kLink2).rfind("https://learn.microsoft.com/", 0), 0u);
}

}  // namespace
