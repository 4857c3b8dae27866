// CWinApp: the application object. One global instance of a class derived
// from it exists; AfxWinMain makes the Qt application, runs InitInstance and,
// when that returns TRUE, the event loop.
#pragma once

#include <QCursor>
#include <QIcon>
#include <string>
#include <vector>

#include "WinDefs.h"

class CWnd;

inline constexpr const char* kAppTitle = "Quillet";

class CWinApp {
 public:
  explicit CWinApp(const char* lpszAppName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int Run();
  virtual int ExitInstance() { return m_nExitCode; }

  // Resources of the program by id.
  QIcon LoadIcon(UINT nIDResource) const;
  QCursor LoadCursor(UINT nIDResource) const;

  CWnd* m_pMainWnd = nullptr;
  int m_nExitCode = 0;  // the process's exit code when InitInstance returns FALSE
  std::vector<std::string> m_args;  // the command line, without the program name
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();
void Enable3dControlsStatic();

// The program's entry: call from main().
int AfxWinMain(int argc, char** argv);
// Prepares Qt for the framework in a program that has made its own
// QApplication (tests): fonts and the application icon.
void AfxInitQt();
