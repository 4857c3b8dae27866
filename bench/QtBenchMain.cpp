// The main of the viewer's benchmarks: a QApplication on the offscreen
// platform (unless another is asked for), then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "WinApp.h"
#include "WindowPlacement.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AfxInitQt();
  SetWindowSizesRemembered(false);  // the template sizes, whatever a user has saved
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
