// The memory a ">>>" dump of a 100 MiB resource costs, side by side: the
// viewer loads a PE32 file whose one resource holds 100 MiB, selects it and
// opens its dump (1) from the dump's table text, as the window was once
// filled, and (2) from the resource's bytes, read in place in the loaded
// image, its rows made as they are shown; and (3) the same, then "复制全部"
// (Ctrl+Shift+C) of its rows, which copies the first ListView::kMostCopiedRows.
// Each runs in a process of its own (peak memory only grows) and reports its
// resident memory before the dump and its peak after the window is drawn
// (after the copy, for the third).
// Usage: dump_memory_bench [MiB [text|bytes|copy ...]]   (default 100, all three)
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Controls.h"
#include "MainDlg.h"
#include "MemoryDlg.h"
#include "PeBuilder.h"
#include "WinApp.h"
#include "ListView.h"
#include "WindowPlacement.h"
#include "text/ResourceText.h"

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double StatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
  return 0;
}

int Child(int argc, char** argv, const std::string& mode, const std::string& path) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  AfxInitQt();
  SetWindowSizesRemembered(false);
  CWinApp app;
  CMainDlg dlg;
  app.m_pMainWnd = &dlg;
  if (!dlg.Create(CMainDlg::IDD, nullptr)) return 1;
  dlg.m_strPath = path;
  dlg.LoadFile();
  dlg.UpdateData(FALSE);
  CResourcePage& page = dlg.m_resourcePage;
  if (!page.SelectResource("BIG/DATA/1033") || page.m_nShownNode < 0) return 1;
  QApplication::processEvents();
  const double before = StatusMiB("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  CMemoryDlg* dump = nullptr;
  std::string text;
  if (mode == "text") {
    text = ResourceDumpText(page, page.m_resources.nodes[static_cast<size_t>(page.m_nShownNode)].data);
    dump = CMemoryDlg::ShowDump(text);
  } else {
    dynamic_cast<CButton*>(page.GetDlgItem(IDC_DUMP_RESOURCE))->Click();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CMemoryDlg*>(CWnd::FromHandlePermanent(w)); d && w->isVisible()) dump = d;
  }
  if (dump == nullptr) return 1;
  QApplication::processEvents();
  dump->GetSafeHwnd()->grab();  // drawn
  if (mode == "copy") dump->m_list.View()->CopyAllRows();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%-6s rows %9d  resident before %7.1f MiB  peak %7.1f MiB  dump %7.1f MiB  %5.2f s\n", mode.c_str(),
              dump->m_list.GetItemCount(), before, StatusMiB("VmHWM"), StatusMiB("VmHWM") - before, seconds);
  dump->DestroyWindow();
  dlg.DestroyWindow();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argc, argv, argv[2], argv[3]);
  const uint32_t mib = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 100;
  char path[] = "/tmp/dump_memory_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  {
    const uint32_t size = mib << 20;
    PeSpec spec = ResourceRelocSpec(PE_32, size + 0x1000);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    spec.resources.push_back({{0, u"BIG"}, {0, u"DATA"}, 1033, std::move(data), 0});
    const std::vector<uint8_t> file = BuildPe(spec);
    if (write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) return 1;
    close(fd);
    std::printf("%s: %zu bytes, one resource of %u MiB\n", path, file.size(), mib);
  }
  std::fflush(stdout);
  int status = 0;
  std::vector<std::string> modes = {"text", "bytes", "copy"};
  if (argc > 2) modes.assign(argv + 2, argv + argc);
  for (const std::string& mode : modes) {
    const std::string command = std::string("'") + argv[0] + "' --child " + mode + " " + path;
    status |= std::system(command.c_str());
  }
  unlink(path);
  return status == 0 ? 0 : 1;
}
