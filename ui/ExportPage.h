// CExportPage: the "[Export]" tab (template 136): nine fields of the export
// directory and every exported function in ordinal order: the named ones and
// those exported by ordinal alone, with the function's RVA and a forwarder's
// target.
#pragma once

#include <cstdint>
#include <functional>

#include "ImagePage.h"
#include "MyListCtrl.h"
#include "Resources.h"

class CExportPage : public CImagePage {
 public:
  CExportPage() : CImagePage(IDD) {}
  enum { IDD = IDD_EXPORT };

  // Shows the image of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size. Without an export directory the fields and the list stay empty.
  void ShowExports(int kind, uint8_t* base, uint64_t size);
  void ShowImage(int kind, uint8_t* base, uint64_t size) override { ShowExports(kind, base, size); }
  void ReleaseImage() override;

  CMyListCtrl m_list;

  // Opens the code view at an RVA; given by the main window.
  std::function<void(uint64_t rva)> m_openCodeView;
  // Opens the code view at the selected function (Ctrl+D on the page);
  // FALSE for none, or for a forwarder (its code is in another file).
  BOOL OpenSelectedInCodeView();
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
};
