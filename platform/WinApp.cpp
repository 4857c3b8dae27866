/*
 * Keeps the single application object in a file-local pointer that its constructor sets, and
 * drives start-up: AfxWinMain makes the QApplication, names it and gives it its icon, copies the
 * arguments, runs InitInstance and the event loop, then always runs ExitInstance.
 */
#include "WinApp.h"

#include <QApplication>

#include "Resources.h"
#include "Wnd.h"

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp(const char*) { g_pApp = this; }

CWinApp::~CWinApp() {
  // Clears the pointer only if no later instance has since replaced it.
  if (g_pApp == this) g_pApp = nullptr;
}

int CWinApp::Run() { return QApplication::exec(); }

QIcon CWinApp::LoadIcon(UINT nIDResource) const { return ResourceIcon(static_cast<int>(nIDResource)); }

QCursor CWinApp::LoadCursor(UINT nIDResource) const { return ResourceCursor(static_cast<int>(nIDResource)); }

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}
void Enable3dControlsStatic() {}

void AfxInitQt() {
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kProductVersion);
  QApplication::setDesktopFileName("quillet");
  QApplication::setWindowIcon(ResourceIcon(IDI_APP));
}

int AfxWinMain(int argc, char** argv) {
  QApplication app(argc, argv);
  AfxInitQt();
  CWinApp* theApp = AfxGetApp();
  if (theApp == nullptr) return 1;
  for (int i = 1; i < argc; ++i) theApp->m_args.emplace_back(argv[i]);
  int code = 0;
  if (theApp->InitInstance()) code = theApp->Run();
  const int exitCode = theApp->ExitInstance();
  // A nonzero code from the event loop wins; otherwise ExitInstance's result is returned, so a
  // loop ending with 0 and an ExitInstance returning 3 give 3.
  return code ? code : exitCode;
}
