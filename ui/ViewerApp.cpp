#include "ViewerApp.h"

#include <cstdio>

#include "MainDlg.h"
#include "Resources.h"
#include "Screenshots.h"

BOOL CViewerApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControlsStatic();

  if (!m_args.empty() && (m_args[0] == "--version" || m_args[0] == "-v")) {
    std::printf("%s %s\n", kProductName, kProductVersion);
    return FALSE;
  }
  if (!m_args.empty() && (m_args[0] == "--help" || m_args[0] == "-h")) {
    std::printf("usage: quillet [FILE]\n       quillet --screenshots OUTDIR FILE\n");
    return FALSE;
  }
  if (!m_args.empty() && m_args[0] == "--screenshots") {
    if (m_args.size() != 3) {
      std::fprintf(stderr, "usage: quillet --screenshots OUTDIR FILE\n");
      return FALSE;
    }
    m_nExitCode = WriteScreenshots(m_args[1], m_args[2]) ? 0 : 1;
    return FALSE;
  }

  CMainDlg dlg;
  m_pMainWnd = &dlg;
  if (!m_args.empty()) dlg.m_strOpenAtStart = m_args[0];
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
