// CDataDicPage: the "[Data Dic]" tab (template 134). It lists the sixteen data
// directories of the loaded PE image and holds the address converter: an RVA
// typed in 1025 becomes its file offset (1026), its virtual address at the
// preferred base (1028) and its section's name (1029). ">>>" dumps the
// directory array.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "MyListCtrl.h"
#include "PeParser.h"

class CDataDicPage : public CDialog, public CPeParser {
 public:
  CDataDicPage() : CDialog(IDD) {}
  enum { IDD = 134 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size, and clears the converter, its input included.
  void ShowDataDirectories(int kind, uint8_t* base, uint64_t size);

  CMyListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnConvert();
  void OnDumpDataDirectory();
  DECLARE_MESSAGE_MAP()
};
