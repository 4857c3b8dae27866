// CExportPage: the "[Export]" tab (template 136): nine fields of the export
// directory (1043, 1035 to 1042) and the named exports in ordinal order.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "MyListCtrl.h"
#include "PeParser.h"

class CExportPage : public CDialog, public CPeParser {
 public:
  CExportPage() : CDialog(IDD) {}
  enum { IDD = 136 };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size. Without an export directory the fields and the list stay empty.
  void ShowExports(int kind, uint8_t* base, uint64_t size);

  CMyListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
};
