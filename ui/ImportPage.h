// CImportPage: the "[Import]" tab (template 135). The upper list holds the
// import descriptors of the loaded PE image; the lower one the thunks of the
// descriptor last clicked. Every descriptor's thunk text is built when the
// page is filled, so a click only moves a stored text into the lower list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Dialog.h"
#include "MyListCtrl.h"
#include "PeParser.h"

class CImportPage : public CDialog, public CPeParser {
 public:
  CImportPage() : CDialog(IDD) {}
  enum { IDD = 135 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size; the thunk list stays empty until a descriptor is clicked.
  void ShowImports(int kind, uint8_t* base, uint64_t size);
  // Empties the thunk list and fills it with the stored text of a descriptor
  // row; row -1 (nothing selected) or a row without a text leaves it empty.
  void ShowThunks(int row);

  CMyListCtrl m_thunkList;       // 1024
  CMyListCtrl m_descriptorList;  // 1023
  // The thunk text of each descriptor row, in row order; owned by the page.
  std::vector<std::string> m_thunkTexts;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnClickDescriptor(NMHDR* pNMHDR, LRESULT* pResult);
  void OnClose();
  DECLARE_MESSAGE_MAP()
};
