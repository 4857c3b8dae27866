// The whole-file hex view on a large sparse file, measured in one run: a
// small PE32 image grown to SIZE bytes (4 GiB unless given) by a hole, with
// "QUILLET-NEEDLE" written 100 bytes before the end. It reports the time of
// the load, of opening the view and drawing its first rows, of going to the
// middle and the end and drawing there, and of a search from the start that
// finds the needle, with the longest time the window went without handling
// events during it (a 1 ms timer's worst gap).
// Usage: hexview_bench [SIZE_IN_MIB]   (QUILLET_MAP_ABOVE decides whether
// the file is read or mapped)
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QPixmap>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HexView.h"
#include "HexViewDlg.h"
#include "MainDlg.h"
#include "PeBuilder.h"
#include "WinApp.h"
#include "WindowPlacement.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

constexpr char kNeedle[] = "QUILLET-NEEDLE";

bool WriteSparse(const std::string& path, uint64_t size) {
  const std::vector<uint8_t> head = BuildPe(ThreeSectionSpec(PE_32));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
            ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
            ::pwrite(fd, kNeedle, sizeof kNeedle - 1, static_cast<off_t>(size - 100)) == sizeof kNeedle - 1;
  return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4096;
  const uint64_t size = mib << 20;
  char dir[] = "/tmp/hexview_benchXXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string path = std::string(dir) + "/big.exe";
  if (!WriteSparse(path, size)) return 1;

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  AfxInitQt();
  SetWindowSizesRemembered(false);
  CWinApp app;
  CMainDlg dlg;
  app.m_pMainWnd = &dlg;
  if (!dlg.Create(CMainDlg::IDD, nullptr)) return 1;

  auto t = Clock::now();
  dlg.m_strPath = path;
  dlg.LoadFile();
  dlg.UpdateData(FALSE);
  const double load = Ms(t);
  const bool mapped = dlg.m_pFile->IsMappedFromFile();

  t = Clock::now();
  dlg.OpenHexView(0);
  CHexViewDlg* v = dlg.HexViewWindow();
  if (v == nullptr) return 1;
  v->View()->viewport()->repaint();
  const double open = Ms(t);

  t = Clock::now();
  v->GoToOffset(size / 2);
  v->View()->viewport()->repaint();
  const double middle = Ms(t);
  t = Clock::now();
  v->GoToOffset(size - 1);
  v->View()->viewport()->repaint();
  const double end = Ms(t);

  // HEXVIEW_BENCH_SHOT=FILE.png: a picture of the window at the middle of the file.
  if (const char* shot = std::getenv("HEXVIEW_BENCH_SHOT")) {
    v->GetSafeHwnd()->resize(900, 600);
    QCoreApplication::processEvents();  // the layout settles
    v->GoToOffset(0x80);
    v->GetSafeHwnd()->grab().save(shot);
  }

  // The search, with a probe of how long events wait meanwhile.
  v->GoToOffset(0);
  qobject_cast<QLineEdit*>(v->GetDlgItem(IDC_HEX_FIND_TEXT)->GetSafeHwnd())->setText(kNeedle);
  qobject_cast<QAbstractButton*>(v->GetDlgItem(IDC_HEX_FIND_AS_TEXT)->GetSafeHwnd())->setChecked(true);
  QElapsedTimer gap;
  qint64 worst = 0;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    worst = std::max(worst, gap.elapsed());
    gap.restart();
  });
  probe.start();
  gap.start();
  t = Clock::now();
  v->Find(true);
  while (v->Searching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double find = Ms(t);
  worst = std::max(worst, gap.elapsed());
  probe.stop();
  const bool found = v->View()->Cursor() == size - 100;

  // Backward from the end finds the PE header's "PE\0\0" after the whole hole.
  qobject_cast<QAbstractButton*>(v->GetDlgItem(IDC_HEX_FIND_AS_TEXT)->GetSafeHwnd())->setChecked(false);
  qobject_cast<QLineEdit*>(v->GetDlgItem(IDC_HEX_FIND_TEXT)->GetSafeHwnd())->setText("50 45 00 00");
  v->GoToOffset(size - 1);
  t = Clock::now();
  v->Find(false);
  while (v->Searching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double back = Ms(t);
  const bool foundBack = v->View()->Cursor() == 0x80;

  std::printf("file %llu MiB (%s)\n", static_cast<unsigned long long>(mib), mapped ? "mapped" : "read into memory");
  std::printf("load %.1f ms\nopen the view and draw %.2f ms (%llu rows)\n", load, open,
              static_cast<unsigned long long>(v->View()->RowCount()));
  std::printf("go to the middle and draw %.2f ms\ngo to the end and draw %.2f ms\n", middle, end);
  std::printf("find \"%s\" forward from 0: %.1f ms, %s; longest wait of events %lld ms\n", kNeedle, find,
              found ? "found" : "NOT FOUND", static_cast<long long>(worst));
  std::printf("find \"50 45 00 00\" backward from the end: %.1f ms, %s\n", back, foundBack ? "found" : "NOT FOUND");
  dlg.GetSafeHwnd()->close();
  std::remove(path.c_str());
  ::rmdir(dir);
  return found && foundBack ? 0 : 2;
}
