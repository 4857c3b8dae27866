// LoadFile on the main window, offscreen, for the images that weigh most on
// the pages: a DLL with 65,535 named exports, an image with 2,000 import
// descriptors of 50 thunks each, an image with a million relocation entries,
// one with 20,000 resources, 65535sects.exe of the hostile corpus (65,535
// sections; from QUILLET_CORPUS_DIR, skipped without it), and the real DLLs
// named in QUILLET_BENCH_DLLS (paths separated by ':', such as wine's
// shell32.dll and mshtml.dll). The time is the whole load on the
// user-interface thread (loader, status line, the pages filled, the digest
// started), and for some files also one page's own fill or a selection on
// it. Target: under 300 ms each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainDlg.h"
#include "PeBuilder.h"
#include "walk/ResourceWalk.h"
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

// 20,000 resources under 20 types, each in two languages; a version record.
std::vector<uint8_t> ManyResources() { return BuildPe(ManyResourcesSpec()); }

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

using Fill = std::function<void(CMainDlg&, int, uint8_t*, uint64_t)>;

// One page's own fill of a file, the file loaded once.
void PageFill(benchmark::State& state, const std::string& path, const Fill& fill) {
  Viewer v;
  v.Load(path);
  const CPeFile& f = *v.dlg.m_pFile;
  for (auto _ : state) {
    fill(v.dlg, f.Kind(), f.Base(), f.FileSize());
    QCoreApplication::processEvents();
  }
}

// One page's own fill of 65535sects.exe.
void CorpusFill(benchmark::State& state, const Fill& fill) {
  const std::string path = CorpusFile("65535sects.exe");
  if (path.empty()) {
    state.SkipWithError("QUILLET_CORPUS_DIR is not set: no corpus, no measurement");
    return;
  }
  PageFill(state, path, fill);
}

void BM_Fill65535Sections_PeInfo(benchmark::State& state) {
  CorpusFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_infoPage.ShowHeaders(k, b, n); });
}
void BM_Fill65535Sections_Section(benchmark::State& state) {
  CorpusFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_sectionPage.ShowSections(k, b, n); });
}
void BM_Fill65535Sections_DataDic(benchmark::State& state) {
  CorpusFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_dataDicPage.ShowDataDirectories(k, b, n); });
}
void BM_Fill65535Sections_Import(benchmark::State& state) {
  CorpusFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_importPage.ShowImports(k, b, n); });
}
void BM_Fill65535Sections_Export(benchmark::State& state) {
  CorpusFill(state, [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_exportPage.ShowExports(k, b, n); });
}
BENCHMARK(BM_Fill65535Sections_PeInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_Section)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_DataDic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_Import)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fill65535Sections_Export)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

const Fill kFillResources = [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_resourcePage.ShowResources(k, b, n); };
const Fill kFillRelocations = [](CMainDlg& d, int k, uint8_t* b, uint64_t n) { d.m_relocPage.ShowRelocations(k, b, n); };

// A built image, written once to a file that lives as long as the program.
const std::string& BuiltFile(const char* name, std::vector<uint8_t> (*build)()) {
  static TempDir dir;
  static std::vector<std::unique_ptr<std::string>> paths;
  for (const auto& p : paths)
    if (p->ends_with(std::string("/") + name)) return *p;
  paths.push_back(std::make_unique<std::string>(dir.Write(name, build())));
  return *paths.back();
}

std::vector<uint8_t> MillionRelocations() { return BuildPe(ManyRelocationsSpec(1000000)); }
const std::string& MillionRelocationsFile() { return BuiltFile("relocs.exe", MillionRelocations); }
const std::string& ManyResourcesFile() { return BuiltFile("resources.dll", ManyResources); }

// The whole load, with the relocation page's 977 blocks (no entries yet).
void BM_LoadFileMillionRelocations(benchmark::State& state) {
  Viewer v;
  for (auto _ : state) v.Load(MillionRelocationsFile());
  state.counters["blocks"] = v.dlg.m_relocPage.m_blockList.GetItemCount();
}
BENCHMARK(BM_LoadFileMillionRelocations)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillMillionRelocations_Reloc(benchmark::State& state) { PageFill(state, MillionRelocationsFile(), kFillRelocations); }
BENCHMARK(BM_FillMillionRelocations_Reloc)->Unit(benchmark::kMillisecond)->UseRealTime();

// Selecting a block: its 1,024 entries read and listed.
void BM_SelectRelocationBlock(benchmark::State& state) {
  Viewer v;
  v.Load(MillionRelocationsFile());
  CMyListCtrl& blocks = v.dlg.m_relocPage.m_blockList;
  int row = 0;
  for (auto _ : state) {
    blocks.SetItemState(row, TRUE);
    row = (row + 97) % blocks.GetItemCount();
    QCoreApplication::processEvents();
  }
  state.counters["entries"] = v.dlg.m_relocPage.m_entryList.GetItemCount();
}
BENCHMARK(BM_SelectRelocationBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole load, with the resource page's tree of 30,021 items.
void BM_LoadFile20000Resources(benchmark::State& state) {
  Viewer v;
  for (auto _ : state) v.Load(ManyResourcesFile());
  state.counters["tree_items"] = v.dlg.m_resourcePage.m_tree.GetCount();
}
BENCHMARK(BM_LoadFile20000Resources)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fill20000Resources_Resource(benchmark::State& state) { PageFill(state, ManyResourcesFile(), kFillResources); }
BENCHMARK(BM_Fill20000Resources_Resource)->Unit(benchmark::kMillisecond)->UseRealTime();

// Selecting a type: the 1,000 entries below it listed.
void BM_Select20000Resources_Type(benchmark::State& state) {
  Viewer v;
  v.Load(ManyResourcesFile());
  CTreeCtrl& tree = v.dlg.m_resourcePage.m_tree;
  HTREEITEM item = tree.GetRootItem();
  for (auto _ : state) {
    tree.SelectItem(item);
    item = tree.GetNextSiblingItem(item) ? tree.GetNextSiblingItem(item) : tree.GetRootItem();
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = v.dlg.m_resourcePage.m_dataList.GetItemCount();
}
BENCHMARK(BM_Select20000Resources_Type)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every group icon of a file selected in turn: its images read and drawn.
void SelectEveryGroupIcon(benchmark::State& state, const std::string& path) {
  Viewer v;
  v.Load(path);
  CResourcePage& page = v.dlg.m_resourcePage;
  std::vector<size_t> groups;
  for (size_t i = 0; i < page.m_resources.nodes.size(); ++i) {
    const ResourceNode& n = page.m_resources.nodes[i];
    const ResourceNode& type = page.m_resources.nodes[page.m_resources.TypeIndexOf(i)];
    if (n.kind == ResourceNode::kData && !type.id.named && type.id.id == RT_GROUP_ICON) groups.push_back(i);
  }
  size_t images = 0;
  for (auto _ : state) {
    images = 0;
    for (size_t g : groups) {
      page.m_tree.SelectItem(page.m_treeItems[g]);
      images += page.m_images.size();
    }
    QCoreApplication::processEvents();
  }
  state.counters["group_icons"] = static_cast<double>(groups.size());
  state.counters["images"] = static_cast<double>(images);
}

// The real DLLs of QUILLET_BENCH_DLLS: the whole load, each new page's fill,
// and every group icon shown.
const bool kRealFilesRegistered = [] {
  const char* list = std::getenv("QUILLET_BENCH_DLLS");
  if (list == nullptr) return false;
  const std::string all = list;
  for (size_t start = 0; start <= all.size();) {
    const size_t colon = std::min(all.find(':', start), all.size());
    const std::string path = all.substr(start, colon - start);
    start = colon + 1;
    if (path.empty()) continue;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    benchmark::RegisterBenchmark(("BM_LoadFileReal/" + name).c_str(), [path](benchmark::State& state) {
      Viewer v;
      for (auto _ : state) v.Load(path);
      state.counters["tree_items"] = v.dlg.m_resourcePage.m_tree.GetCount();
      state.counters["blocks"] = v.dlg.m_relocPage.m_blockList.GetItemCount();
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_FillReal_Resource/" + name).c_str(), [path](benchmark::State& state) {
      PageFill(state, path, kFillResources);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_FillReal_Reloc/" + name).c_str(), [path](benchmark::State& state) {
      PageFill(state, path, kFillRelocations);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("BM_SelectEveryGroupIcon/" + name).c_str(), [path](benchmark::State& state) {
      SelectEveryGroupIcon(state, path);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  return true;
}();

}  // namespace
