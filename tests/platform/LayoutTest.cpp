// Where dialog units become pixels, and how dialogs follow their size: every
// template's controls stand clear of each other, one-line texts are as tall
// as their font and shown whole, group box titles sit on the frame line,
// lists grow with their window and the rest keeps to its edge, window
// sizes are remembered, and a window can be placed beside another.
#include <gtest/gtest.h>

#include <algorithm>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>

#include "Controls.h"
#include "Dialog.h"
#include "DialogLayout.h"
#include "GuiTestSupport.h"
#include "ListView.h"
#include "Resources.h"
#include "WindowPlacement.h"
#include "Widgets.h"

namespace {

constexpr int kPages[] = {IDD_PEINFO, IDD_SECTION, IDD_DATADIC, IDD_IMPORT, IDD_EXPORT, IDD_RESOURCE, IDD_RELOC, IDD_ABOUT};
constexpr int kWindows[] = {IDD_MAIN, IDD_ADDSECTION, IDD_MEMORY, IDD_HEXVIEW, IDD_CODEVIEW};

// A template made into widgets: pages inside a main window, windows alone.
class Made {
 public:
  explicit Made(int id) {
    if (std::find(std::begin(kPages), std::end(kPages), id) != std::end(kPages)) {
      host.Create(IDD_MAIN, nullptr);
      dialog.Create(id, &host);
    } else {
      dialog.Create(id, nullptr);
    }
  }
  ~Made() {
    dialog.DestroyWindow();
    host.DestroyWindow();
    FlushDeletes();
  }
  // The controls of the dialog, group boxes and tab bars' own parts aside.
  std::vector<QWidget*> Controls(bool withGroups = false) const {
    std::vector<QWidget*> out;
    for (QObject* o : dialog.GetSafeHwnd()->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w == nullptr || w->isWindow() || (!withGroups && qobject_cast<QGroupBox*>(w))) continue;
      out.push_back(w);
    }
    return out;
  }
  CDialog host;
  CDialog dialog;
};

QString Describe(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return "label \"" + l->text() + "\"";
  return QString(w->metaObject()->className()) + " " + QString::number(ControlId(w));
}

TEST(TemplateLayoutTest, NoControlCoversAnother) {
  for (int id : [] {
         std::vector<int> all(std::begin(kPages), std::end(kPages));
         all.insert(all.end(), std::begin(kWindows), std::end(kWindows));
         return all;
       }()) {
    Made m(id);
    const auto controls = m.Controls();
    QWidget* const d = m.dialog.GetSafeHwnd();
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j) {
        // Controls made hidden take turns in one place (a page shows one of them at a time).
        if (!controls[i]->isVisibleTo(d) && !controls[j]->isVisibleTo(d)) continue;
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << "template " << id << ": " << Describe(controls[i]).toStdString() << " and "
            << Describe(controls[j]).toStdString();
      }
  }
}

TEST(TemplateLayoutTest, OneLineTextsAreAsTallAsTheirFontFromTheTopOfTheirFrame) {
  for (int id : {IDD_MAIN, IDD_PEINFO, IDD_DATADIC, IDD_EXPORT, IDD_ADDSECTION}) {
    Made m(id);
    for (QWidget* w : m.Controls()) {
      if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull() && !l->text().contains('\n')) {
        EXPECT_EQ(l->indent(), 0) << id << " " << Describe(w).toStdString();
        if (l->height() < 2 * l->fontMetrics().height()) {
          EXPECT_GE(l->contentsRect().height(), l->fontMetrics().height()) << id << " " << Describe(w).toStdString();
        }
      }
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        EXPECT_GE(e->height(), e->minimumSizeHint().height()) << id << " " << Describe(w).toStdString();
      }
    }
  }
}

// The widget as drawn, one image pixel for each of its pixels, whatever the
// screen's pixel ratio.
QImage Picture(QWidget* w) {
  QImage img(w->size(), QImage::Format_RGB32);
  img.fill(w->palette().color(QPalette::Window));
  w->render(&img);
  return img;
}

// The columns of an image that hold ink other than the background.
std::pair<int, int> InkColumns(const QImage& img, const QRect& area) {
  const QRgb bg = img.pixel(area.right(), area.center().y());
  int first = -1, last = -1;
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (qGray(img.pixel(x, y)) < qGray(bg) - 80) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST(TemplateLayoutTest, ValuesTooLongForTheirFieldAreShownWholeInASmallerFont) {
  Made m(IDD_PEINFO);
  m.dialog.ShowWindow(SW_SHOW);
  auto* field = qobject_cast<QLabel*>(m.dialog.GetDlgItem(IDC_IMAGE_BASE)->GetSafeHwnd());
  ASSERT_NE(field, nullptr);
  for (const char* value : {"00400000", "140000000", "7FF6A1B2C3D40000", "FFFFF80000000000"}) {
    field->setText(value);
    const QImage img = Picture(field);
    const QRect area = field->contentsRect();
    const auto [first, last] = InkColumns(img, area);
    ASSERT_GE(first, 0) << value;
    // All of it drawn, and clear of the right edge: nothing cut off.
    EXPECT_LT(last, area.right() - 1) << value;
    const int width = field->fontMetrics().horizontalAdvance(value);
    if (width <= area.width() - 4) {
      EXPECT_GE(last - first, width * 8 / 10) << value << ": drawn at full size";
    }
  }
  // The largest font in which the text fits.
  const QFont f = FittingFont(field->font(), "FFFFF80000000000", 80);
  EXPECT_LE(QFontMetrics(f).horizontalAdvance("FFFFF80000000000"), 80);
  EXPECT_LT(f.pointSizeF(), field->font().pointSizeF());
  EXPECT_EQ(FittingFont(field->font(), "00", 60), field->font());
}

TEST(TemplateLayoutTest, ReadOnlyEditsShowTheirWholeValue) {
  Made m(IDD_DATADIC);
  auto* edit = qobject_cast<QLineEdit*>(m.dialog.GetDlgItem(IDC_VA)->GetSafeHwnd());
  ASSERT_NE(edit, nullptr);
  const QFont normal = edit->font();
  edit->setText("00401000");
  EXPECT_EQ(edit->font(), normal);
  edit->setText("FFFFFFFFFFFFF000 FFFFFFFFFFFFF000");
  EXPECT_LT(edit->font().pointSizeF(), normal.pointSizeF());
  EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
  edit->setText("1");
  EXPECT_EQ(edit->font(), normal);
  // The input box scrolls instead.
  auto* input = qobject_cast<QLineEdit*>(m.dialog.GetDlgItem(IDC_RVA)->GetSafeHwnd());
  input->setText(QString(40, 'F'));
  EXPECT_EQ(input->font(), normal);
}

TEST(TemplateLayoutTest, GroupBoxTitlesSitOnTheFrameLine) {
  Made m(IDD_PEINFO);
  m.dialog.ShowWindow(SW_SHOW);
  const auto groups = m.dialog.GetSafeHwnd()->findChildren<QGroupBox*>();
  ASSERT_EQ(groups.size(), 3);
  for (QGroupBox* g : groups) {
    const QImage img = Picture(g);
    const QFontMetrics fm = g->fontMetrics();
    const int line = fm.height() / 2;
    const int titleLeft = fm.averageCharWidth(), titleRight = titleLeft + fm.horizontalAdvance(g->title());
    const QRgb bg = img.pixel(g->width() / 2, g->height() / 2);
    // The top line runs at half the title's height, left and right of the title...
    EXPECT_NE(img.pixel(2, line), bg) << g->title().toStdString();
    EXPECT_NE(img.pixel(titleRight + 8, line), bg) << g->title().toStdString();
    // ...and not above it, nor through the first row of the controls inside.
    for (int y = 0; y < line; ++y) EXPECT_EQ(img.pixel(titleRight + 8, y), bg) << y;
    for (int y = line + 2; y < g->height() - 3; ++y) EXPECT_EQ(img.pixel(titleRight + 8, y), bg) << y;
    // The title is drawn within the top line's gap.
    EXPECT_GE(InkColumns(img, QRect(titleLeft, 0, titleRight - titleLeft, fm.height())).first, titleLeft);
  }
}

// Two lists stacked in a column beside a tree as tall as both: the lists
// share the extra height, the line between them keeps its height and stays
// under the upper list. Across, a pane beside a wide control keeps its width.
TEST(DialogLayoutTest, ColumnBesideATallControlSharesTheExtraHeight) {
  QWidget dialog;
  auto* tree = new QWidget(&dialog);
  auto* upper = new QWidget(&dialog);
  auto* line = new QWidget(&dialog);
  auto* lower = new QWidget(&dialog);
  DialogLayout layout;
  layout.SetBaseSize(QSize(300, 200));
  layout.Add(tree, QRect(10, 10, 90, 180), DialogLayout::Sizing::kGrows);
  layout.Add(upper, QRect(110, 10, 180, 50), DialogLayout::Sizing::kGrows);
  layout.Add(line, QRect(110, 65, 150, 10), DialogLayout::Sizing::kFixed);
  layout.Add(lower, QRect(110, 80, 180, 110), DialogLayout::Sizing::kGrows);
  layout.Apply(QSize(300, 360));  // 160 taller: 50 to the upper list, 110 to the lower
  EXPECT_EQ(tree->geometry(), QRect(10, 10, 90, 340));
  EXPECT_EQ(upper->geometry(), QRect(110, 10, 180, 100));
  EXPECT_EQ(line->geometry(), QRect(110, 115, 150, 10));
  EXPECT_EQ(lower->geometry(), QRect(110, 130, 180, 220));

  // Across: a tree beside a table, with details under both, keeps its width.
  auto* parts = new QWidget(&dialog);
  auto* table = new QWidget(&dialog);
  auto* details = new QWidget(&dialog);
  DialogLayout row;
  row.SetBaseSize(QSize(300, 200));
  row.Add(parts, QRect(10, 10, 90, 100), DialogLayout::Sizing::kGrows);
  row.Add(table, QRect(110, 10, 180, 100), DialogLayout::Sizing::kGrows);
  row.Add(details, QRect(10, 120, 280, 70), DialogLayout::Sizing::kGrows);
  row.Apply(QSize(400, 200));
  EXPECT_EQ(parts->geometry(), QRect(10, 10, 90, 100));
  EXPECT_EQ(table->geometry(), QRect(110, 10, 280, 100));
}

TEST(DialogLayoutTest, GrowingControlsShareTheExtraAndTheRestKeepToTheirEdge) {
  QWidget dialog;
  auto* upper = new QWidget(&dialog);   // two lists, one above the other
  auto* lower = new QWidget(&dialog);
  auto* path = new QWidget(&dialog);    // a long field across the top
  auto* button = new QWidget(&dialog);  // a button at the right end of the path
  auto* ok = new QWidget(&dialog);      // bottom right
  auto* label = new QWidget(&dialog);   // bottom left
  DialogLayout layout;
  layout.SetBaseSize(QSize(300, 200));
  layout.Add(upper, QRect(10, 30, 280, 50), DialogLayout::Sizing::kGrows);
  layout.Add(lower, QRect(10, 90, 280, 100), DialogLayout::Sizing::kGrows);
  layout.Add(path, QRect(10, 5, 250, 15), DialogLayout::Sizing::kGrowsAcross);
  layout.Add(button, QRect(265, 5, 25, 15), DialogLayout::Sizing::kFixed);
  layout.Add(ok, QRect(240, 192, 50, 6), DialogLayout::Sizing::kFixed);
  layout.Add(label, QRect(10, 192, 50, 6), DialogLayout::Sizing::kFixed);

  layout.Apply(QSize(300, 200));
  EXPECT_EQ(upper->geometry(), QRect(10, 30, 280, 50));

  layout.Apply(QSize(400, 350));  // 100 wider, 150 taller
  EXPECT_EQ(upper->geometry(), QRect(10, 30, 380, 100));   // a third of the height: 50 of 150
  EXPECT_EQ(lower->geometry(), QRect(10, 140, 380, 200));  // two thirds, below the gap
  EXPECT_EQ(path->geometry(), QRect(10, 5, 350, 15));
  EXPECT_EQ(button->geometry(), QRect(365, 5, 25, 15));    // the same gap to the path, the same to the edge
  EXPECT_EQ(ok->geometry(), QRect(340, 342, 50, 6));
  EXPECT_EQ(label->geometry(), QRect(10, 342, 50, 6));
  // Beside a list and not in its last third: stays put.
  auto* beside = new QWidget(&dialog);
  DialogLayout side;
  side.SetBaseSize(QSize(300, 200));
  side.Add(new QWidget(&dialog), QRect(10, 10, 180, 180), DialogLayout::Sizing::kGrows);
  side.Add(beside, QRect(200, 100, 20, 10), DialogLayout::Sizing::kFixed);
  side.Apply(QSize(300, 400));
  EXPECT_EQ(beside->geometry(), QRect(200, 100, 20, 10));

  // A group box and what it frames move as one, even where the controls in
  // it lie nearer the other end.
  QWidget* group = new QWidget(&dialog);
  QWidget* inside = new QWidget(&dialog);
  DialogLayout column;
  column.SetBaseSize(QSize(300, 200));
  column.Add(new QWidget(&dialog), QRect(110, 10, 180, 180), DialogLayout::Sizing::kGrows);
  column.Add(group, QRect(10, 10, 90, 180), DialogLayout::Sizing::kFrame);
  column.Add(inside, QRect(20, 170, 70, 10), DialogLayout::Sizing::kFixed);
  column.Apply(QSize(400, 400));
  EXPECT_EQ(group->geometry(), QRect(10, 10, 90, 180));
  EXPECT_EQ(inside->geometry(), QRect(20, 170, 70, 10));

  // Nothing grows along a direction without a growing control there.
  DialogLayout fixedForm;
  fixedForm.SetBaseSize(QSize(300, 200));
  fixedForm.Add(ok, QRect(240, 192, 50, 6), DialogLayout::Sizing::kFixed);
  fixedForm.Apply(QSize(500, 500));
  EXPECT_EQ(ok->geometry(), QRect(240, 192, 50, 6));
}

TEST(DialogLayoutTest, ResizableWindowGrowsItsListAndKeepsItsSmallestSize) {
  CDialog dump;
  ASSERT_TRUE(dump.Create(IDD_MEMORY, nullptr));
  QWidget* w = dump.GetSafeHwnd();
  QWidget* list = dump.GetDlgItem(IDC_DUMP_LIST)->GetSafeHwnd();
  const DialogUnits& u = dump.Units();
  EXPECT_EQ(w->minimumSize(), u.Rect(0, 0, 346, 119).size());
  EXPECT_LT(w->minimumSize().width(), w->maximumSize().width());
  dump.ShowWindow(SW_SHOW);
  const QRect before = list->geometry();
  w->resize(w->width() + 200, w->height() + 120);
  EXPECT_EQ(list->geometry(), before.adjusted(0, 0, 200, 120));
  dump.DestroyWindow();
  FlushDeletes();

  // A window without a thick frame keeps the template's size.
  CDialog fixed;
  ASSERT_TRUE(fixed.Create(IDD_ADDSECTION, nullptr));
  EXPECT_EQ(fixed.GetSafeHwnd()->minimumSize(), fixed.GetSafeHwnd()->maximumSize());
  fixed.DestroyWindow();
  FlushDeletes();
}

TEST(DialogLayoutTest, PagesOnATabControlFollowItsDisplayArea) {
  CDialog main;
  ASSERT_TRUE(main.Create(IDD_MAIN, nullptr));
  auto* tab = dynamic_cast<CTabCtrl*>(main.GetDlgItem(IDC_TAB));
  ASSERT_NE(tab, nullptr);
  tab->InsertItem(0, "[Import]");
  CDialog page;
  ASSERT_TRUE(page.Create(IDD_IMPORT, tab));
  CRect rc;
  tab->GetClientRect(&rc);
  tab->AdjustRect(FALSE, &rc);
  page.MoveWindow(rc);
  page.ShowWindow(SW_SHOW);
  main.ShowWindow(SW_SHOW);
  QWidget* upper = page.GetDlgItem(IDC_DESCRIPTOR_LIST)->GetSafeHwnd();
  QWidget* lower = page.GetDlgItem(IDC_THUNK_LIST)->GetSafeHwnd();
  const QRect u0 = upper->geometry(), l0 = lower->geometry();
  const int bottomGap = page.GetSafeHwnd()->height() - (l0.y() + l0.height());
  main.GetSafeHwnd()->resize(main.GetSafeHwnd()->size() + QSize(300, 330));
  EXPECT_EQ(page.GetSafeHwnd()->geometry(), tab->View()->DisplayRect());
  EXPECT_EQ(upper->width(), u0.width() + 300);
  EXPECT_EQ(lower->width(), l0.width() + 300);
  // Both lists grow, in proportion to their heights, and stay apart.
  EXPECT_GT(upper->height(), u0.height() + 80);
  EXPECT_GT(lower->height(), l0.height() + 170);
  EXPECT_EQ(lower->y() - (upper->y() + upper->height()), l0.y() - (u0.y() + u0.height()));
  EXPECT_EQ(page.GetSafeHwnd()->height() - (lower->y() + lower->height()), bottomGap);
  page.DestroyWindow();
  main.DestroyWindow();
  FlushDeletes();
}

TEST(WindowPlacementTest, SizesAreRememberedBetweenRuns) {
  QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillet", "quillet").remove("window102");
  {
    CDialog main;
    ASSERT_TRUE(main.Create(IDD_MAIN, nullptr));
    EXPECT_FALSE(main.SizeRestored());
    main.ShowWindow(SW_SHOW);
    main.GetSafeHwnd()->resize(main.GetSafeHwnd()->minimumSize() + QSize(123, 45));
    main.DestroyWindow();  // hidden, then destroyed: the size is saved
    FlushDeletes();
  }
  CDialog again;
  ASSERT_TRUE(again.Create(IDD_MAIN, nullptr));
  EXPECT_TRUE(again.SizeRestored());
  EXPECT_EQ(again.GetSafeHwnd()->size(), again.GetSafeHwnd()->minimumSize() + QSize(123, 45));
  again.DestroyWindow();
  FlushDeletes();

  // A saved size below the smallest is raised to it; with remembering off
  // nothing is read.
  QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillet", "quillet").setValue("window102/size", QSize(10, 10));
  CDialog small;
  ASSERT_TRUE(small.Create(IDD_MAIN, nullptr));
  EXPECT_EQ(small.GetSafeHwnd()->size(), small.GetSafeHwnd()->minimumSize());
  small.DestroyWindow();
  // A saved size beyond the screen (saved at another scale or on a larger
  // screen) is cut to the screen's available area.
  const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
  QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillet", "quillet")
      .setValue("window102/size", area * 2 + QSize(10, 10));
  CDialog huge;
  ASSERT_TRUE(huge.Create(IDD_MAIN, nullptr));
  EXPECT_TRUE(huge.SizeRestored());
  EXPECT_EQ(huge.GetSafeHwnd()->size(), area.expandedTo(huge.GetSafeHwnd()->minimumSize()));
  EXPECT_LE(huge.GetSafeHwnd()->width(), std::max(area.width(), huge.GetSafeHwnd()->minimumWidth()));
  huge.DestroyWindow();
  SetWindowSizesRemembered(false);
  CDialog fresh;
  ASSERT_TRUE(fresh.Create(IDD_MAIN, nullptr));
  EXPECT_FALSE(fresh.SizeRestored());
  fresh.DestroyWindow();
  SetWindowSizesRemembered(true);
  FlushDeletes();
}

TEST(WindowPlacementTest, BesideTheAnchorWhereTheScreenHasRoom) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget anchor, w;
  anchor.setGeometry(area.left() + 10, area.top() + 20, area.width() / 4, area.height() / 3);
  w.resize(area.width() / 4, 100);
  PlaceBeside(&w, &anchor);
  EXPECT_GT(w.x(), anchor.geometry().right());  // to its right
  EXPECT_EQ(w.y(), anchor.y());
  PlaceBeside(&w, &anchor, 2);
  EXPECT_GT(w.y(), anchor.y());  // a later window a step lower

  anchor.move(area.right() - anchor.width() - 10, area.top() + 20);
  PlaceBeside(&w, &anchor);
  EXPECT_LT(w.x() + w.width(), anchor.x());  // no room to the right: to its left

  anchor.setGeometry(area.left() + area.width() / 8, area.top(), area.width() * 3 / 4, area.height() / 2);
  w.resize(area.width() / 2, 100);
  PlaceBeside(&w, &anchor);
  EXPECT_TRUE(area.contains(QRect(w.pos(), w.size())));  // room on neither side: on the screen all the same

  // Over an anchor that fills the screen, cascade steps still move the
  // window (in from the edge when it cannot go lower), on the screen.
  anchor.setGeometry(area);
  w.resize(area.width() / 2, area.height() * 9 / 10);
  std::vector<QPoint> places;
  for (int step = 0; step < 8; ++step) {
    PlaceBeside(&w, &anchor, step);
    EXPECT_TRUE(area.contains(QRect(w.pos(), w.size()))) << step;
    places.push_back(w.pos());
  }
  std::sort(places.begin(), places.end(), [](const QPoint& a, const QPoint& b) {
    return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y());
  });
  EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end());
}

}  // namespace
