// Services of the desktop: files dropped on a window, the file dialog, opening
// a web address with the desktop's handler, and message boxes. Each has a hook
// through which tests answer in place of the user or the desktop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WinDefs.h"

class CWnd;

// The files of one drop, whole paths, in the order the desktop gave them.
struct CDropFiles {
  std::vector<std::string> files;
};
using HDROP = CDropFiles*;

// With iFile 0xFFFFFFFF: the number of files. Otherwise file iFile's whole
// path into *name (empty when there is no such file), and its length.
UINT DragQueryFile(HDROP hDrop, UINT iFile, std::string* name);
void DragFinish(HDROP hDrop);

// The file dialog: opening (bOpenFileDialog) lists every file unless a filter
// is given; DoModal gives IDOK with the chosen path, or IDCANCEL.
class CFileDialog {
 public:
  explicit CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt = nullptr, const char* lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);
  int DoModal();
  std::string GetPathName() const { return m_strPath; }
  // The folder the dialog starts in (empty: the dialog's own choice).
  void SetInitialDir(std::string dir) { m_strInitialDir = std::move(dir); }
  const std::string& GetInitialDir() const { return m_strInitialDir; }
  // The folder of file as the folder to start in, when it is one (nothing
  // for an empty path).
  void SetInitialDirOfFile(const std::string& file);
  // The filters as given: "Title (patterns)" joined by ";;", the first one chosen.
  const std::string& GetFilter() const { return m_strFilter; }
  // Tests: the dialog whose DoModal runs (nullptr outside one).
  static const CFileDialog* Showing();

  // Tests: answers every DoModal in place of the user (nothing: cancelled).
  using Responder = std::function<std::optional<std::string>()>;
  static void SetResponder(Responder responder);

 private:
  BOOL m_bOpen;
  std::string m_strFileName;
  std::string m_strFilter;
  std::string m_strInitialDir;
  CWnd* m_pParent;
  std::string m_strPath;
};

// Carries out verb ("open") on file (a web address or a path) with the
// desktop's handler. Returns a value above 32 when the desktop took it.
intptr_t ShellExecute(void* hwnd, const char* verb, const char* file, const char* parameters,
                      const char* directory, int nShowCmd);
// Tests: receives every ShellExecute in place of the desktop.
void SetShellExecuteHook(std::function<void(const std::string& verb, const std::string& file)> hook);

// A modal message box with OK and the icon nType names (MB_ICONEXCLAMATION
// or MB_ICONINFORMATION); returns IDOK.
int AfxMessageBox(const std::string& text, unsigned nType = MB_ICONEXCLAMATION);
// Tests: receives every message box in place of the user.
void SetMessageBoxHook(std::function<void(const std::string& text)> hook);
// Tests: the icon of the last message box shown or hooked.
unsigned LastMessageBoxType();
