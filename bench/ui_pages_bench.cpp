// LoadFile on the main window, offscreen, for the images that weigh most on
// the pages: a DLL with 65,535 named exports, an image with 2,000 import
// descriptors of 50 thunks each, and 65535sects.exe of the hostile corpus
// (65,535 sections; from QUILLET_CORPUS_DIR, skipped without it). The time is
// the whole load on the user-interface thread (loader, status line, the five
// pages filled, the digest started), and for the corpus file also each page's
// own fill. Target: under 300 ms each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "MainDlg.h"
#include "PeBuilder.h"
#include "WinApp.h"

namespace {

// ThreeSectionSpec with its last section made large enough for the tables.
PeSpec LargeSpec(uint32_t lastSectionSize) {
  PeSpec spec = ThreeSectionSpec(PE_32);
  spec.sections[2].virtualSize = lastSectionSize;
  spec.sections[2].sizeOfRawData = lastSectionSize;
  spec.sizeOfImage = 0x3000 + lastSectionSize;
  return spec;
}

std::vector<uint8_t> ManyExports() {
  PeSpec spec = LargeSpec(0x200000);
  ExportSpec e;
  e.dll = "many.dll";
  for (int i = 0; i < 65535; ++i)
    e.names.push_back({"Function_" + std::to_string(i), static_cast<uint16_t>(65534 - i)});
  spec.exports = std::move(e);
  spec.exportSection = 2;
  return BuildPe(spec);
}

std::vector<uint8_t> ManyImports() {
  PeSpec spec = LargeSpec(0x400000);
  for (int d = 0; d < 2000; ++d) {
    ImportSpec imp;
    imp.dll = "library" + std::to_string(d) + ".dll";
    for (int k = 0; k < 50; ++k) {
      if (k % 10 == 9) imp.entries.push_back({"", 0, static_cast<uint16_t>(k)});
      else imp.entries.push_back({"Import_" + std::to_string(d) + "_" + std::to_string(k), static_cast<uint16_t>(k), 0});
    }
    spec.imports.push_back(std::move(imp));
  }
  spec.importSection = 2;
  return BuildPe(spec);
}

// The main window, made offscreen as the program makes it.
struct Viewer {
  CWinApp app;
  CMainDlg dlg;
  Viewer() {
    app.m_pMainWnd = &dlg;
    dlg.Create(CMainDlg::IDD, nullptr);
  }
  ~Viewer() {
    dlg.DestroyWindow();
    QCoreApplication::processEvents();
    app.m_pMainWnd = nullptr;
  }
  void Load(const std::string& path) {
    dlg.m_strPath = path;
    dlg.LoadFile();
    dlg.UpdateData(FALSE);
    QCoreApplication::processEvents();
  }
};

void Load(benchmark::State& state, const std::vector<uint8_t>& bytes, const char* name) {
  TempDir dir;
  const std::string path = dir.Write(name, bytes);
  Viewer v;
  for (auto _ : state) v.Load(path);
  state.counters["exports"] = v.dlg.m_exportPage.m_list.GetItemCount();
  state.counters["descriptors"] = v.dlg.m_importPage.m_descriptorList.GetItemCount();
  state.counters["thunk_texts"] = static_cast<double>(v.dlg.m_importPage.m_thunkTexts.size());
}

void BM_LoadFile65535Exports(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = ManyExports();
  Load(state, bytes, "many.dll");
}
BENCHMARK(BM_LoadFile65535Exports)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFile2000Descriptors50Thunks(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = ManyImports();
  Load(state, bytes, "imports.exe");
}
BENCHMARK(BM_LoadFile2000Descriptors50Thunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The corpus file, or "" when QUILLET_CORPUS_DIR is not set.
std::string CorpusFile(const char* name) {
  const char* dir = std::getenv("QUILLET_CORPUS_DIR");
  return dir && *dir ? std::string(dir) + "/" + name : std::string();
}

void BM_LoadFile65535Sections(benchmark::State& state) {
  const std::string path = CorpusFile("65535sects.exe");
  if (path.empty()) {
    state.SkipWithError("QUILLET_CORPUS_DIR is not set: no corpus, no measurement");
    return;
  }
  Viewer v;
  for (auto _ : state) v.Load(path);
  state.counters["sections"] = v.dlg.m_sectionPage.m_list.GetItemCount();
}
BENCHMARK(BM_LoadFile65535Sections)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page's own fill of 65535sects.exe, the file loaded once.
void PageFill(benchmark::State& state, const std::function<void(CMainDlg&, int, uint8_t*, uint64_t)>& fill) {
  const std::string path = CorpusFile("65535sects.exe");
  if (path.empty()) {
    state.SkipWithError("QUILLET_CORPUS_DIR is not set: no corpus, no measurement");
    return;
  }
  Viewer v;
  v.Load(path);
  const CPeFile& f = *v.dlg.m_pFile;
  for (auto _ : state) {
    fill(v.dlg, f.m_nKind, f.m_pBase, f.m_dwSize);
    QCoreApplication::processEvents();
  }
}

void BM_Fill65535Sections_PeInfo(benchmark::State& state) {
  PageFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_infoPage.ShowHeaders(k, b, n); });
}
void BM_Fill65535Sections_Section(benchmark::State& state) {
  PageFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_sectionPage.ShowSections(k, b, n); });
}
void BM_Fill65535Sections_DataDic(benchmark::State& state) {
  PageFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_dataDicPage.ShowDataDirectories(k, b, n); });
}
void BM_Fill65535Sections_Import(benchmark::State& state) {
  PageFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_importPage.ShowImports(k, b, n); });
}
void BM_Fill65535Sections_Export(benchmark::State& state) {
  PageFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_exportPage.ShowExports(k, b, n); });
}
BENCHMARK(BM_Fill65535Sections_PeInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_Section)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_DataDic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_Import)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_Export)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
