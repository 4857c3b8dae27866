// CImportPage: the "[Import]" tab (template 135). The upper list holds the
// import descriptors of the loaded PE image; the lower one the thunks of the
// selected descriptor, chosen by mouse or keyboard. Every descriptor's thunk text is built when the
// page is filled, so a click only moves a stored text into the lower list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImagePage.h"
#include "MyListCtrl.h"
#include "Resources.h"

class CImportPage : public CImagePage {
 public:
  CImportPage() : CImagePage(IDD) {}
  enum { IDD = IDD_IMPORT };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size; the thunk list stays empty until a descriptor is clicked.
  void ShowImports(int kind, uint8_t* base, uint64_t size);
  void ShowImage(int kind, uint8_t* base, uint64_t size) override { ShowImports(kind, base, size); }
  void ReleaseImage() override;
  // Empties the thunk list and fills it with the stored text of a descriptor
  // row; row -1 (nothing selected) or a row without a text leaves it empty.
  void ShowThunks(int row);

  CMyListCtrl m_thunkList;
  CMyListCtrl m_descriptorList;
  // The thunk text of each descriptor row, in row order; owned by the page.
  std::vector<std::string> m_thunkTexts;
  // The descriptor row whose thunks the lower list shows, or -1.
  int m_nThunkRow = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // A click, or the selection moved (keyboard or mouse): the thunks follow it.
  void OnClickDescriptor(NMHDR* pNMHDR, LRESULT* pResult);
  void OnClose();
  DECLARE_MESSAGE_MAP()
};
