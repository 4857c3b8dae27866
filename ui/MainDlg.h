// CMainDlg: the main window (template 102). It owns the loader and the tab
// pages, runs every load (drop, ">>>" file dialog, start-up file, reload
// after an insertion) and starts one MD5 digest per load, whose text reaches
// the header page only while its load is the current one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QTimer>

#include "AboutPage.h"
#include "Controls.h"
#include "DataDicPage.h"
#include "DirectoryPage.h"
#include "Dialog.h"
#include "ExportPage.h"
#include "CodeViewDlg.h"
#include "HexViewDlg.h"
#include "FileDigests.h"
#include "ImportPage.h"
#include "check/FileMeasures.h"
#include "format/PeFile.h"
#include "PeInfoPage.h"
#include "RelocPage.h"
#include "ResourcePage.h"
#include "Resources.h"
#include "SectionPage.h"
#include "Shell.h"

class DigestMailbox;

// What the digest worker tells the window: how far it has read (percent 0 to
// 99), or, with percent -1, its texts.
struct DigestNews {
  int percent = -1;
  FileDigestTexts texts;
};

class Md5Worker;

class CMainDlg : public CDialog {
 public:
  explicit CMainDlg(CWnd* pParent = nullptr);
  ~CMainDlg() override;
  enum { IDD = IDD_MAIN };

  // Loads m_strPath: the loader, the status line, the pages, the digest. The
  // caller moves m_strPath and m_strStatus into their controls (UpdateData(FALSE)).
  void LoadFile();

  CTabCtrl m_tab;
  std::string m_strPath;
  std::string m_strStatus;
  int m_nCurPage = 0;
  std::unique_ptr<CPeFile> m_pFile;
  CPeInfoPage m_infoPage;
  CSectionPage m_sectionPage;
  CDataDicPage m_dataDicPage;
  CImportPage m_importPage;
  CExportPage m_exportPage;
  CResourcePage m_resourcePage;
  CRelocPage m_relocPage;
  CDirectoryPage m_directoryPage;
  CAboutPage m_aboutPage;
  // The pages in tab order, for showing and hiding by index.
  std::vector<CDialog*> m_pPages;
  // The pages that show a PE image, in tab order, the order they are filled.
  std::vector<CImagePage*> m_imagePages;
  QIcon m_hIcon;

  // A file to open once the window is up (the command line's FILE).
  std::string m_strOpenAtStart;
  // Files whose data take at most this many bytes are read into memory, so
  // that what is shown stays what was loaded; larger files are read on
  // demand and watched, so that memory does not grow with the file. 16 MiB, or the
  // environment's QUILLET_MAP_ABOVE (bytes; 0 maps every file).
  uint64_t m_nReadLimit;
  // The number of the current load; a digest of another load is dropped.
  uint64_t LoadGeneration() const { return m_nLoadGeneration; }
  // Shows tab i and its page, as a click on the tab does.
  void ShowPage(int i);
  // Goes to the view of data directory entry i (0..15): the imports, exports,
  // resources or relocations tab, or the directories tab with the entry's
  // part selected; nothing for an entry no page shows.
  void OpenDirectory(int i);

  // Opens the hex view of the loaded file (or raises the one open) with the
  // cursor at a file offset, and says `note` in its message line when given.
  // Nothing when no file is loaded.
  void OpenHexView(uint64_t offset, const std::string& note = std::string());
  // The hex view window, while one is open.
  CHexViewDlg* HexViewWindow() const { return m_pHexView; }
  // Opens the code view of the loaded file (or raises the one open) at an
  // RVA, at the entry point when none is given; at the RVA whose bytes a
  // file offset holds. Nothing when no file is loaded.
  void OpenCodeView(std::optional<uint64_t> rva = std::nullopt);
  void OpenCodeViewAtOffset(uint64_t offset);
  // The code view window, while one is open.
  CCodeViewDlg* CodeViewWindow() const { return m_pCodeView; }

  // True while a digest runs.
  bool DigestRunning() const;
  // The text of the header page's MD5 line for that news: "文件 MD5 : 计算中… 45%"
  // while reading, then the MD5 text with the SHA-256 after it.
  static std::string DigestLine(const DigestNews& news);

  // Enter and Esc do not end this window (Enter still presses a focused
  // button other than OK); Ctrl+Q closes it as its close box does.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The file dialog's filters: PE files first, then every file.
  static std::string OpenDialogFilter();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSelchangeTab(NMHDR* pNMHDR, LRESULT* pResult);
  // A file mapped rather than read may lose bytes to another program; the
  // status line then says so (checked on a timer and at every tab change).
  void SayIfFileChanged();
  void OnDropFiles(HDROP hDropInfo);
  void OnClose();
  void OnButtonOpen();
  DECLARE_MESSAGE_MAP()

 private:
  void StartDigest();
  void OnDigest(uint64_t generation, const DigestNews& news);
  void StopDigest();
  // Ctrl+O opens the file dialog; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and
  // Ctrl+PgUp go to the next or previous tab. TRUE when the key was taken.
  BOOL OnShortcutKey(const MSG* pMsg);
  void StepTab(int step);
  // At a first run (no remembered size) the window opens wide enough to show
  // every tab title without the tab bar's scroll arrows, within the screen.
  void FitTabTitles();

  // Points the hex view, if open, at the file just loaded; closes it when
  // the load has no bytes to show.
  void RepointHexView();
  void CloseHexView();
  // The code view, made and pointed at the loaded file when none is open.
  CCodeViewDlg* MakeCodeView();
  void RepointCodeView();
  void CloseCodeView();

  uint64_t m_nLoadGeneration = 0;
  CHexViewDlg* m_pHexView = nullptr;  // owned by its window, which tells when it goes
  CCodeViewDlg* m_pCodeView = nullptr;  // likewise
  // Carries the digest's text to the user-interface thread; what is still
  // queued to it is dropped once it is gone.
  std::unique_ptr<DigestMailbox> m_pDigestMailbox;
  std::unique_ptr<Md5Worker> m_pDigest;
  // What the digest worker measures of a PE image beside its digests (the
  // checksum, the entropy, the Authenticode digests), planned at each load;
  // read only once the worker has said its digests, and dropped only after
  // the worker has gone.
  std::unique_ptr<ImageMeasures> m_pMeasures;
  std::optional<FileMeasures> m_measured;  // the results of a whole pass
  QTimer m_changeWatch;  // runs while the file shown is mapped from the file
};
