// The code view on a PE32+ image whose .text holds SIZE MiB of code (100
// unless given; the same few x64 instructions over and over), measured in one
// run: the load, opening the view at the entry point and drawing its rows,
// a hundred pages down, a drag of the scroll bar to the middle and to the
// end, a hundred rows up, each drawn (grabbed); and how many bytes were decoded for all
// of it beside the size of the section.
// Usage: codeview_bench [SIZE_IN_MIB]
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CodeView.h"
#include "CodeViewDlg.h"
#include "MainDlg.h"
#include "PeBuilder.h"
#include "WinApp.h"
#include "WindowPlacement.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// push rbp; mov rbp, rsp; sub rsp, 0x20; mov eax, [rip+0x100]; call rel32; add rsp, 0x20; pop rbp; ret
constexpr uint8_t kCode[] = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x20, 0x8B, 0x05, 0x00, 0x01, 0x00,
                             0x00, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x48, 0x83, 0xC4, 0x20, 0x5D, 0xC3};

}  // namespace

int main(int argc, char** argv) {
  const uint32_t mib = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100;
  const uint32_t size = mib << 20;
  PeSpec spec;
  spec.kind = PE_64;
  std::vector<uint8_t> text(size);
  for (uint32_t i = 0; i < size; ++i) text[i] = kCode[i % sizeof kCode];
  spec.sections = {{".text", 0x1000, size, 0x400, size, 0x60000020, std::move(text)}};
  spec.sizeOfImage = 0x1000 + size;
  char dir[] = "/tmp/codeview_benchXXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string path = std::string(dir) + "/big.exe";
  {
    const std::vector<uint8_t> image = BuildPe(spec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size()) return 1;
    std::fclose(f);
  }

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

  t = Clock::now();
  dlg.OpenCodeView();
  CCodeViewDlg* v = dlg.CodeViewWindow();
  if (v == nullptr) return 1;
  CodeView* view = v->View();
  view->viewport()->grab();
  const double open = Ms(t);

  QScrollBar* bar = view->verticalScrollBar();
  t = Clock::now();
  for (int i = 0; i < 100; ++i) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    view->viewport()->grab();
  }
  const double pages = Ms(t) / 100;
  t = Clock::now();
  bar->setValue(bar->maximum() / 2);
  view->viewport()->grab();
  const double middle = Ms(t);
  t = Clock::now();
  for (int i = 0; i < 100; ++i) {
    view->ScrollRows(-1);
    view->viewport()->grab();
  }
  const double rowsUp = Ms(t) / 100;
  t = Clock::now();
  bar->setValue(bar->maximum());
  view->viewport()->grab();
  const double end = Ms(t);

  std::printf(".text %u MiB, %d rows on screen\n", mib, view->VisibleRows());
  std::printf("load %.1f ms\nopen at the entry point and draw %.2f ms\n", load, open);
  std::printf("a page down and draw %.3f ms (mean of 100)\n", pages);
  std::printf("drag to the middle and draw %.2f ms\na row up and draw %.3f ms (mean of 100)\n", middle, rowsUp);
  std::printf("drag to the end and draw %.2f ms\n", end);
  std::printf("decoded %llu bytes of %u\n", static_cast<unsigned long long>(view->DecodedBytes()), size);
  dlg.GetSafeHwnd()->close();
  std::remove(path.c_str());
  ::rmdir(dir);
  return 0;
}
