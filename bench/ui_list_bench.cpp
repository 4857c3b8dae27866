// Filling and auto-sizing a report list of 100,000 rows from table text, as a
// page does with SetRows, on the offscreen platform; sorting them by a column
// and filtering them. Target: under 100 ms each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <functional>
#include <string>

#include "Dialog.h"
#include "ListView.h"
#include "MemoryDlg.h"
#include "MyListCtrl.h"
#include "Resources.h"
#include "WinApp.h"

namespace {

// Hex dump rows: the widest table text the viewer makes per row.
std::string DumpText(int rows) {
  std::string text;
  text.reserve(static_cast<size_t>(rows) * 90);
  char line[128];
  for (int i = 0; i < rows; ++i) {
    std::snprintf(line, sizeof line,
                  "%08X,%02X 00 01 02 03 04 05 06 - 07 08 09 0A 0B 0C 0D 0E,%c.............\\,.|", i * 16, i & 0xFF,
                  'A' + i % 26);
    text += line;
  }
  return text;
}

// Section-like rows: six short cells.
std::string NameText(int rows) {
  std::string text;
  text.reserve(static_cast<size_t>(rows) * 60);
  for (int i = 0; i < rows; ++i)
    text += "name" + std::to_string(i) + "  ,00001000  ,0002C53B  ,00001000  ,0002D000  ,60000020|";
  return text;
}

class ListPage : public CDialog {
 public:
  ListPage() : CDialog(IDD_SECTION) {}
  CMyListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_SECTION_LIST, m_list); }
};

void Fill(benchmark::State& state, const std::string& text, const char* columns) {
  CDialog parent;
  parent.Create(IDD_MAIN, nullptr);
  ListPage page;
  page.Create(IDD_SECTION, &parent);
  page.m_list.SetColumns(columns);
  for (auto _ : state) {
    state.PauseTiming();
    page.m_list.DeleteAllItems();
    state.ResumeTiming();
    page.m_list.SetRows(text);
    benchmark::DoNotOptimize(page.m_list.GetItemCount());
  }
  state.counters["rows"] = page.m_list.GetItemCount();
}

void BM_SetRows100kDump(benchmark::State& state) {
  static const std::string text = DumpText(100000);
  Fill(state, text, CMemoryDlg::kColumns.data());
}
BENCHMARK(BM_SetRows100kDump)->Unit(benchmark::kMillisecond);

void BM_SetRows100kSections(benchmark::State& state) {
  static const std::string text = NameText(100000);
  Fill(state, text, "名称|V Addr.|V Size|R Offset|R Size|标志");
}
BENCHMARK(BM_SetRows100kSections)->Unit(benchmark::kMillisecond);

// A click on a column title of 100,000 rows: sorted by value (hexadecimal)
// or as text, then the table order back; and a find text typed in.
void SortOrFilter(benchmark::State& state, const std::function<void(ListView&)>& act) {
  static const std::string text = NameText(100000);
  CDialog parent;
  parent.Create(IDD_MAIN, nullptr);
  ListPage page;
  page.Create(IDD_SECTION, &parent);
  page.m_list.SetColumns("名称|V Addr.|V Size|R Offset|R Size|标志");
  page.m_list.SetRows(text);
  ListView* v = page.m_list.View();
  for (auto _ : state) {
    act(*v);
    benchmark::DoNotOptimize(v->model()->rowCount());
  }
  state.counters["rows"] = page.m_list.GetItemCount();
}

void BM_Sort100kByHexColumn(benchmark::State& state) {
  SortOrFilter(state, [](ListView& v) {
    v.ClickColumnTitle(2);  // up
    v.ClickColumnTitle(2);  // down
    v.ClickColumnTitle(2);  // table order
  });
}
BENCHMARK(BM_Sort100kByHexColumn)->Unit(benchmark::kMillisecond);

void BM_Sort100kByName(benchmark::State& state) {
  SortOrFilter(state, [](ListView& v) {
    v.ClickColumnTitle(0);
    v.ClickColumnTitle(0);
    v.ClickColumnTitle(0);
  });
}
BENCHMARK(BM_Sort100kByName)->Unit(benchmark::kMillisecond);

void BM_Filter100k(benchmark::State& state) {
  SortOrFilter(state, [](ListView& v) {
    v.Proxy()->SetFilter("name9999");
    v.Proxy()->SetFilter("");
  });
}
BENCHMARK(BM_Filter100k)->Unit(benchmark::kMillisecond);

}  // namespace
