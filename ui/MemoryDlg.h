// CMemoryDlg: a window "查看内存" showing one hex dump in a list, in a
// fixed-pitch font so that the bytes stand under their column titles.
// ShowDump opens a new one for every dump, beside the main window; each keeps
// its own rows, can be resized, is owned by the main window and deletes
// itself once closed.
#pragma once

#include <string_view>

#include "Dialog.h"
#include "Gdi.h"
#include "MyListCtrl.h"
#include "Resources.h"

class CMemoryDlg : public CDialog {
 public:
  CMemoryDlg() : CDialog(IDD) {}

  enum { IDD = IDD_MEMORY };
  static constexpr std::string_view kColumns = "Addr.| 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F|";

  // Opens one more memory view window showing text (a hex dump's table text).
  // Returns the window, which lives until the user closes it; null when it
  // could not be made.
  static CMemoryDlg* ShowDump(std::string_view text);

  CMyListCtrl m_list;

 protected:
  // Wide enough for whole rows and as tall as the main window, within the screen.
  void FitToRows();

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;

  CFont m_font;  // the list's fixed-pitch font
};
