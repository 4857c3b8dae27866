/*
 * Implements Windows-style shell calls on Qt: querying dropped files, a file dialog, opening a
 * file with the desktop, and message boxes. The file dialog, ShellExecute and AfxMessageBox each
 * check a process-wide hook first (a responder, for the dialog). When one is set, the call goes to
 * it and no window appears; otherwise a Qt dialog or QDesktopServices does the work. Dialogs are
 * parented to the given window's widget, or else to the main window's.
 */
#include "Shell.h"

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "Wnd.h"
#include "WinApp.h"

// With iFile 0xFFFFFFFF this returns the file count. Otherwise it copies the name and returns its
// length; an index past the end gives 0 and an empty name (two files, iFile 2 gives 0).
UINT DragQueryFile(HDROP hDrop, UINT iFile, std::string* name) {
  if (hDrop == nullptr) return 0;
  if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(hDrop->files.size());
  if (iFile >= hDrop->files.size()) {
    if (name) name->clear();
    return 0;
  }
  if (name) *name = hDrop->files[iFile];
  return static_cast<UINT>(hDrop->files[iFile].size());
}

void DragFinish(HDROP) {}

namespace {

CFileDialog::Responder& FileResponder() {
  static CFileDialog::Responder r;
  return r;
}

std::function<void(const std::string&, const std::string&)>& ShellHook() {
  static std::function<void(const std::string&, const std::string&)> h;
  return h;
}

std::function<void(const std::string&)>& MessageHook() {
  static std::function<void(const std::string&)> h;
  return h;
}

// Falls back to the main window. The result is null when neither has one, and then the dialog has
// no owner.
QWidget* OwnerWidget(CWnd* parent) {
  if (parent && parent->GetSafeHwnd()) return parent->GetSafeHwnd();
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

}  // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char*, const char* lpszFileName, DWORD, const char* lpszFilter,
                         CWnd* pParentWnd)
    : m_bOpen(bOpenFileDialog),
      m_strFileName(lpszFileName ? lpszFileName : ""),
      m_strFilter(lpszFilter ? lpszFilter : ""),
      m_pParent(pParentWnd) {}

void CFileDialog::SetResponder(Responder responder) { FileResponder() = std::move(responder); }

namespace {
const CFileDialog* g_showing = nullptr;
}  // namespace

const CFileDialog* CFileDialog::Showing() { return g_showing; }

void CFileDialog::SetInitialDirOfFile(const std::string& file) {
  if (file.empty()) return;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // The directory is kept only when the file's parent folder exists ("/a/b.txt" gives "/a"). The
  // error code keeps a failing check from throwing.
  if (std::filesystem::is_directory(folder, ec)) m_strInitialDir = folder.string();
}

int CFileDialog::DoModal() {
  // Marks this dialog as the one showing and restores the previous one on every return, so nested
  // dialogs unwind in order.
  struct Shown {
    explicit Shown(const CFileDialog* d) : previous(g_showing) { g_showing = d; }
    ~Shown() { g_showing = previous; }
    const CFileDialog* previous;
  } shown(this);
  // A responder's empty answer means cancel; a string becomes the path without any window.
  if (FileResponder()) {
    const std::optional<std::string> answer = FileResponder()();
    if (!answer) return IDCANCEL;
    m_strPath = *answer;
    return IDOK;
  }
  // No filter: every file is listed, hidden ones too.
  QFileDialog dialog(OwnerWidget(m_pParent), QString(), QString::fromStdString(m_strInitialDir),
                     QString::fromStdString(m_strFilter));
  dialog.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Patterns match in either case: files copied from Windows are often
  // named SHELL32.DLL.
  dialog.setFilter((dialog.filter() | QDir::Hidden | QDir::System) & ~QDir::CaseSensitive);
  if (!m_strFileName.empty()) dialog.selectFile(QString::fromStdString(m_strFileName));
  // A cancel and an empty selection both give IDCANCEL, and only the first selected file is kept.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  m_strPath = dialog.selectedFiles().first().toStdString();
  return IDOK;
}

intptr_t ShellExecute(void*, const char* verb, const char* file, const char*, const char*, int) {
  const std::string v = verb ? verb : "open";
  const std::string f = file ? file : "";
  // With a hook set, every verb and file goes to it, and the call returns 33 without opening
  // anything.
  if (ShellHook()) {
    ShellHook()(v, f);
    return 33;
  }
  // Only "open" with a non-empty file is tried. fromUserInput turns a local path into a file URL.
  if (v != "open" || f.empty()) return 0;
  return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(f))) ? 33 : 0;
}

void SetShellExecuteHook(std::function<void(const std::string&, const std::string&)> hook) {
  ShellHook() = std::move(hook);
}

namespace {
unsigned g_lastMessageBoxType = 0;
}  // namespace

unsigned LastMessageBoxType() { return g_lastMessageBoxType; }

int AfxMessageBox(const std::string& text, unsigned nType) {
  // The type is recorded before the hook is checked, so hooked calls update it too.
  g_lastMessageBoxType = nType;
  if (MessageHook()) {
    MessageHook()(text);
    return IDOK;
  }
  const QString title = QString::fromUtf8(kAppTitle), body = QString::fromStdString(text);
  // Only a type equal to MB_ICONINFORMATION shows an information box. Any other value, combined
  // flags included, shows a warning.
  if (nType == MB_ICONINFORMATION)
    QMessageBox::information(OwnerWidget(nullptr), title, body);
  else
    QMessageBox::warning(OwnerWidget(nullptr), title, body);
  return IDOK;
}

void SetMessageBoxHook(std::function<void(const std::string&)> hook) { MessageHook() = std::move(hook); }
