// The main window's size at a first run: wide enough for every tab title,
// within the screen, never below its template.
#include <QSettings>
#include <QScreen>
#include <QToolButton>

#include "PageTestSupport.h"

namespace {

void ForgetSizes() { QSettings(QSettings::IniFormat, QSettings::UserScope, "Quillet", "quillet").remove("window102"); }

// Every tab lies inside the bar, and no scroll arrow shows.
void ExpectEveryTitleShown(CMainDlg& dlg) {
  const QTabBar* bar = dlg.m_tab.View()->Bar();
  ASSERT_EQ(bar->count(), 9);
  for (int i = 0; i < bar->count(); ++i)
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i << " " << bar->tabText(i).toStdString();
  for (const QToolButton* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
}

TEST(FirstRunSizeTest, OpensWideEnoughForEveryTabTitle) {
  CWinApp app;
  ForgetSizes();
  CMainDlg dlg;
  app.m_pMainWnd = &dlg;
  ASSERT_TRUE(dlg.Create(CMainDlg::IDD, nullptr));
  EXPECT_FALSE(dlg.SizeRestored());
  dlg.ShowWindow(SW_SHOW);
  QCoreApplication::processEvents();
  QWidget* w = dlg.GetSafeHwnd();
  const int screenWidth = w->screen()->availableGeometry().width();
  const int needed = dlg.m_tab.View()->Bar()->sizeHint().width() + (w->width() - dlg.m_tab.View()->width());
  if (needed <= screenWidth - 16) {
    ExpectEveryTitleShown(dlg);
  } else {
    // A screen too narrow for them all: as wide as it allows.
    EXPECT_EQ(w->width(), std::max(screenWidth - 16, w->minimumWidth())) << needed;
  }
  EXPECT_LE(w->width(), std::max(screenWidth, w->minimumWidth()));
  EXPECT_GE(w->width(), w->minimumWidth());
  // The template stays the smallest size, and at it the titles would not all fit.
  EXPECT_LT(w->minimumWidth(), dlg.m_tab.View()->Bar()->sizeHint().width());
  EXPECT_EQ(w->height(), w->minimumHeight());

  // A size the user chose is kept at the next run, even a narrower one.
  w->resize(w->minimumSize());
  dlg.DestroyWindow();
  FlushDeletes();
  app.m_pMainWnd = nullptr;
  CMainDlg again;
  ASSERT_TRUE(again.Create(CMainDlg::IDD, nullptr));
  EXPECT_TRUE(again.SizeRestored());
  EXPECT_EQ(again.GetSafeHwnd()->size(), again.GetSafeHwnd()->minimumSize());
  again.DestroyWindow();
  FlushDeletes();
  ForgetSizes();
}

}  // namespace
