// The main of the viewer's benchmarks: a QApplication on the offscreen
// platform (unless another is asked for), then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "WinApp.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AfxInitQt();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
