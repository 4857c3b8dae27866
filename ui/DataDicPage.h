// CDataDicPage: the "[Data Dic]" tab (template 134). It lists the sixteen data
// directories of the loaded PE image and holds the address converter: an RVA
// typed in the RVA box becomes its file offset, its virtual address at the
// preferred base and its section's name. ">>>" dumps the
// directory array. A double-click or Enter on a directory's row goes to
// that directory's view, through the callback the main window gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ImagePage.h"
#include "MyListCtrl.h"
#include "Resources.h"

class CDataDicPage : public CImagePage {
 public:
  CDataDicPage() : CImagePage(IDD) {}
  enum { IDD = IDD_DATADIC };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size, and clears the converter, its input included.
  void ShowDataDirectories(int kind, uint8_t* base, uint64_t size);
  void ShowImage(int kind, uint8_t* base, uint64_t size) override { ShowDataDirectories(kind, base, size); }
  void ReleaseImage() override;

  CMyListCtrl m_list;
  // Goes to the view of data directory entry i (0..15); given by the main window.
  std::function<void(int)> m_openDirectory;
  // Opens the directory of the selected row, if any.
  void OpenSelectedDirectory();

  // Opens the hex view at a file offset, with a note for its message line
  // (or none); given by the main window.
  std::function<void(uint64_t offset, const std::string& note)> m_openHexView;
  // Opens the hex view at the converter's file offset (Ctrl+H on the page);
  // FALSE when it shows none.
  BOOL OpenConvertedInHexView();
  // Opens the code view at the RVA the converter converted (Ctrl+D on the
  // page); FALSE when nothing is converted.
  std::function<void(uint64_t rva)> m_openCodeView;
  BOOL OpenConvertedInCodeView();

  // Enter in the RVA box converts.
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnConvert();
  void OnDblclkDirectory(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDumpDataDirectory();
  DECLARE_MESSAGE_MAP()
};
