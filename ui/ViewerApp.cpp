/*
 * Reads the command line before any window opens: version and help print and return, --write-icons
 * and --screenshots do their work and set the exit code (2 for a wrong argument count, 1 for a
 * failed write, 0 otherwise), and any other use runs the main dialog modally.
 */
#include "ViewerApp.h"

#include <cstdio>

#include <QDir>
#include <QIcon>

#include "MainDlg.h"
#include "Resources.h"
#include "Screenshots.h"

namespace {

// Writes the icon at 16, 32 and 48 pixels and stops at the first failure, so smaller sizes may
// already be on disk.
bool WriteThemeIcons(const std::string& dir) {
  const QIcon icon = ResourceIcon(IDI_APP);
  for (int size : {16, 32, 48}) {
    const QString folder = QString::fromStdString(dir) + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
    if (!QDir().mkpath(folder) || !icon.pixmap(size, size).save(folder + QStringLiteral("/quillet.png"))) {
      std::fprintf(stderr, "quillet: cannot write the icons into %s\n", dir.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// Every path returns FALSE, so the program ends when this returns.
BOOL CViewerApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControlsStatic();

  if (!m_args.empty() && (m_args[0] == "--version" || m_args[0] == "-v")) {
    std::printf("%s %s (%s)\n", kProductName, kShownVersion, kProductVersion);
    return FALSE;
  }
  if (!m_args.empty() && (m_args[0] == "--help" || m_args[0] == "-h")) {
    std::printf("usage: quillet [FILE]\n       quillet --screenshots OUTDIR FILE\n       quillet --write-icons DIR\n");
    return FALSE;
  }
  if (!m_args.empty() && m_args[0] == "--write-icons") {
    // The application icon as a desktop's icon theme takes it:
    // DIR/hicolor/NxN/apps/quillet.png.
    if (m_args.size() != 2) {
      std::fprintf(stderr, "usage: quillet --write-icons DIR\n");
      m_nExitCode = 2;
      return FALSE;
    }
    m_nExitCode = WriteThemeIcons(m_args[1]) ? 0 : 1;
    return FALSE;
  }
  if (!m_args.empty() && m_args[0] == "--screenshots") {
    if (m_args.size() != 3) {
      std::fprintf(stderr, "usage: quillet --screenshots OUTDIR FILE\n");
      m_nExitCode = 2;
      return FALSE;
    }
    m_nExitCode = WriteScreenshots(m_args[1], m_args[2]) ? 0 : 1;
    return FALSE;
  }

  CMainDlg dlg;
  // Cleared after DoModal, before the stack dialog is destroyed.
  m_pMainWnd = &dlg;
  // Any unmatched first argument, even one starting with "-", is taken as the file to open.
  if (!m_args.empty()) dlg.m_strOpenAtStart = m_args[0];
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
