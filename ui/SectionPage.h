// CSectionPage: the "[Section]" tab (template 130). It lists the section
// table of the loaded PE image, each section with its long name (a "/N" name
// resolved through the COFF string table) and the entropy of its raw data; ">>>" dumps the raw table and "增加区段" asks
// for a new section in CAddSectionDlg, inserts it into the file and has the
// main window load the file again (through the callback it was given), so
// that every page shows the new state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ImagePage.h"
#include "MyListCtrl.h"
#include "walk/Entropy.h"
#include "Resources.h"

class CPeFile;

class CSectionPage : public CImagePage {
 public:
  CSectionPage() : CImagePage(IDD) {}
  enum { IDD = IDD_SECTION };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping size.
  void ShowSections(int kind, uint8_t* base, uint64_t size);
  void ShowImage(int kind, uint8_t* base, uint64_t size) override { ShowSections(kind, base, size); }
  void ReleaseImage() override;
  // True while the page shows a PE image that the loader still maps; the two
  // buttons do nothing otherwise.
  bool HoldsLoadedImage() const;
  // Fills the entropy column, once per load: when the page is first shown
  // (or at once when it is showing), so a load does not read every section.
  // With m_bEntropyFromPass it waits for the entropy the pass over the file
  // measured (TakeMeasuredEntropy), and reads nothing itself.
  void ShowEntropyIfStale();
  void TakeMeasuredEntropy(std::vector<SectionEntropy> entropy);

  CMyListCtrl m_list;
  // The main window's loader, given before ShowSections; used to back up, grow
  // and close the file when a section is added. Not owned.
  CPeFile* m_pFile = nullptr;
  // Opens the hex view at a file offset, with a note for its message line
  // (or none); given by the main window.
  std::function<void(uint64_t offset, const std::string& note)> m_openHexView;
  // Opens the hex view at the raw data of the selected section (a double-click
  // or Enter on its row, Ctrl+H); FALSE when no row is selected.
  BOOL OpenSelectedInHexView();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Loads the file again after an insertion has closed it; given by the main window.
  std::function<void()> m_reload;
  // The SectionAlignment of the image last shown: the size offered for a new section.
  uint32_t m_dwDefaultSize = 0;
  bool m_bEntropyStale = false;
  // Set by the main window before each load's ShowSections: the sections of
  // a file read on demand are measured by the pass over it, not read here.
  bool m_bEntropyFromPass = false;
  std::optional<std::vector<SectionEntropy>> m_measuredEntropy;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnDumpSections();
  // The rows of the list: the stored fields, the long name and an empty entropy cell.
  std::vector<std::vector<std::string>> SectionRows();
  void OnAddSection();
  void OnDblclkSection(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()
};
