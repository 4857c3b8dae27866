#include "Screenshots.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <cstdio>

#include "MainDlg.h"
#include "MemoryDlg.h"
#include "Widgets.h"
#include "WinApp.h"
#include "WindowPlacement.h"

namespace {

void Settle(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

bool Save(QWidget* w, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  const bool ok = w->grab().save(path, "PNG");
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

}  // namespace

bool WriteScreenshots(const std::string& outDir, const std::string& file) {
  QDir dir(QString::fromStdString(outDir));
  if (!dir.mkpath(".")) return false;
  SetWindowSizesRemembered(false);  // the same pictures whatever sizes a user has saved

  CMainDlg dlg;
  CWinApp* app = AfxGetApp();
  if (app) app->m_pMainWnd = &dlg;
  dlg.m_strOpenAtStart = file;
  if (!dlg.Create(CMainDlg::IDD, nullptr)) return false;
  dlg.ShowWindow(SW_SHOW);

  // The digest line, when it comes within a few seconds.
  QDeadlineTimer deadline(10000);
  while (dlg.DigestRunning() && !deadline.hasExpired()) Settle(20);
  Settle(100);

  bool ok = true;
  static const char* const kNames[] = {"peinfo", "section", "datadic", "import", "export", "about"};
  QTabBar* bar = dlg.m_tab.View()->Bar();
  for (int i = 0; i < 6; ++i) {
    bar->setCurrentIndex(i);  // as a click on the tab does
    Settle(50);
    ok &= Save(dlg.GetSafeHwnd(), dir, QString("main-%1-%2.png").arg(i).arg(kNames[i]));
  }
  bar->setCurrentIndex(0);

  // A memory view: the NT headers, as the fourth ">>>" of the header page opens them.
  if (auto* button = dynamic_cast<CButton*>(dlg.m_infoPage.GetDlgItem(1003))) button->Click();
  Settle(100);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QStringLiteral("查看内存")) ok &= Save(w, dir, "memory.png");

  dlg.DestroyWindow();
  Settle(20);
  if (app) app->m_pMainWnd = nullptr;
  return ok;
}
