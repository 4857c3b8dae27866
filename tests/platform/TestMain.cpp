// GoogleTest main for GUI tests: a QApplication on the offscreen platform
// (unless QT_QPA_PLATFORM names another).
#include <gtest/gtest.h>

#include <QApplication>

#include "WinApp.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AfxInitQt();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
