#include "Screenshots.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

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

bool Save(const QPixmap& picture, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  const bool ok = picture.save(path, "PNG");
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

// The screen with the windows on it, bottom to top, each framed by a line.
QPixmap ScreenPicture(const std::vector<QWidget*>& windows) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen->devicePixelRatio();
  QPixmap picture(screen->geometry().size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(QColor(0x3A, 0x4A, 0x5A));
  QPainter p(&picture);
  for (QWidget* w : windows) {
    const QPoint at = w->geometry().topLeft() - screen->geometry().topLeft();
    p.drawPixmap(at, w->grab());
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawRect(QRect(at - QPoint(1, 1), w->size() + QSize(1, 1)));
  }
  return picture;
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
  dlg.GetSafeHwnd()->showMaximized();

  // The digest line, when it comes within a few seconds.
  QDeadlineTimer deadline(10000);
  while (dlg.DigestRunning() && !deadline.hasExpired()) Settle(20);
  Settle(100);

  bool ok = true;
  static const char* const kNames[] = {"peinfo", "section", "datadic", "import", "export", "resource", "reloc", "directory", "about"};
  QTabBar* bar = dlg.m_tab.View()->Bar();
  const auto tabOf = [&](const CDialog* page) {
    return static_cast<int>(std::find(dlg.m_pPages.begin(), dlg.m_pPages.end(), page) - dlg.m_pPages.begin());
  };
  const auto shot = [&](int tab, const QString& suffix = QString()) {
    bar->setCurrentIndex(tab);  // as a click on the tab does
    Settle(50);
    ok &= Save(dlg.GetSafeHwnd()->grab(), dir, QString("main-%1-%2%3.png").arg(tab).arg(kNames[tab]).arg(suffix));
  };
  // The first relocation block shows its entries.
  dlg.m_relocPage.m_blockList.SetItemState(0, TRUE);
  for (int i = 0; i < std::min(bar->count(), static_cast<int>(std::size(kNames))); ++i) shot(i);
  // The resource page once more for each kind of contents the file has.
  for (const char* kind : {"VERSION", "MANIFEST", "GROUP_ICON", "BITMAP"}) {
    if (dlg.m_resourcePage.SelectResource(kind)) shot(tabOf(&dlg.m_resourcePage), QString("-") + QString(kind).toLower());
  }
  // The directories page once more for each of the parts analysts open first.
  for (const auto& [label, suffix] : {std::pair{"TLS", "tls"}, {"Callbacks", "tls-callbacks"}, {"Debug", "debug"},
                                       {"Load Config", "loadconfig"}, {"Exception", "exception"},
                                       {"Authenticode", "authenticode"}, {"Findings", "findings"}}) {
    bar->setCurrentIndex(tabOf(&dlg.m_directoryPage));
    if (dlg.m_directoryPage.SelectPartLabelled(label)) {
      // The first row's details, where the part has any.
      if (CMyListCtrl* table = dlg.m_directoryPage.ShownTable(); table && table->GetItemCount() > 0)
        table->SetItemState(0, TRUE);
      shot(tabOf(&dlg.m_directoryPage), QString("-") + suffix);
    }
  }
  bar->setCurrentIndex(0);

  // A memory view: the NT headers, as the fourth ">>>" of the header page
  // opens them, beside the main window; then the screen with both.
  CMemoryDlg* dump = nullptr;
  if (auto* button = dynamic_cast<CButton*>(dlg.m_infoPage.GetDlgItem(IDC_DUMP_NT_HEADERS))) {
    button->Click();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CMemoryDlg*>(CWnd::FromHandlePermanent(w)); d && w->isVisible()) dump = d;
  }
  Settle(100);
  if (dump == nullptr) {
    std::fprintf(stderr, "no memory view opened for %s\n", file.c_str());
    ok = false;
  } else {
    ok &= Save(dump->GetSafeHwnd()->grab(), dir, "memory.png");
    ok &= Save(ScreenPicture({dlg.GetSafeHwnd(), dump->GetSafeHwnd()}), dir, "screen.png");
  }

  dlg.DestroyWindow();
  Settle(20);
  if (app) app->m_pMainWnd = nullptr;
  return ok;
}
