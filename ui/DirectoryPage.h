// CDirectoryPage: the "[Directory]" tab (template 143). On the left a tree of
// the parts the image has: TLS, debug, load configuration (with its guard
// tables), delay imports (with each DLL's functions), bound imports,
// exceptions, CLR (streams, tables), COFF symbols, certificates and the
// Authenticode verdict, the Rich header, the checksum, the overlay and the
// findings. On the right the selected part's table, and below it the details
// of its selected row (an x64 unwind record is decoded only then) or, with no
// row selected, where the part lies and how its walk ended. ">>>" dumps the
// part's bytes. The walks run when the page is first shown for a load, so a
// load that never looks here pays nothing for them. What each part shows
// comes from the table of part kinds (image/parts): the page knows none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ImagePage.h"
#include "MyListCtrl.h"
#include "Resources.h"
#include "TreeCtrl.h"
#include "parts/DirectoryParts.h"

class CDirectoryPage : public CImagePage {
 public:
  CDirectoryPage() : CImagePage(IDD) {}
  enum { IDD = IDD_DIRECTORY };

  // Keeps the image of a PE32 or PE64 load; the parts are read when the page
  // is shown (at once when it is showing).
  void ShowImage(int kind, uint8_t* base, uint64_t size) override;
  void ReleaseImage() override;
  // Reads the parts of the image kept, once per load. With m_bFromPass it
  // waits for the measures of the pass over the file (TakeMeasures).
  void FillIfStale();
  // The measures the pass over the file took (the main window's, which
  // outlive the load); the page fills with them.
  void TakeMeasures(const FileMeasures* measured);
  // Set by the main window before each load's ShowImage: the checksum,
  // entropy and signature digests of a file read on demand come from the
  // pass over it, not from reading it here.
  bool m_bFromPass = false;
  // Selects the part a data directory entry (0..15) leads to; FALSE when the
  // image has none.
  BOOL SelectDirectory(int directory);
  // Selects the first part whose label begins with `prefix`; FALSE when none does.
  BOOL SelectPartLabelled(std::string_view prefix);
  // Selects part i of m_parts.parts (-1: none).
  void SelectPart(int part);

  CTreeCtrl m_tree;
  // The shown part's table, with the part's columns.
  CMyListCtrl m_table;
  CMyListCtrl m_details;

  DirectoryParts m_parts;
  std::vector<HTREEITEM> m_treeItems;
  // The part whose table is shown, or -1.
  int m_nShownPart = -1;
  // The row whose details are shown, or -1.
  int m_nDetailRow = -2;
  const FileMeasures* m_pMeasured = nullptr;
  // A data directory entry asked for before the parts could be read.
  int m_nPendingDirectory = -1;

  // Opens the hex view at a file offset, with a note for its message line
  // (or none); given by the main window.
  std::function<void(uint64_t offset, const std::string& note)> m_openHexView;
  // Opens the hex view at the shown part's first byte in the file (Ctrl+H on
  // the page); FALSE when no part with bytes in the file is shown.
  BOOL OpenPartInHexView();
  // Opens the code view at an RVA; given by the main window.
  std::function<void(uint64_t rva)> m_openCodeView;
  // Opens the code view at the code the shown table's selected row names (a
  // TLS callback, an exception entry's function, a COFF symbol, a guard
  // table's function; Ctrl+D on the page); FALSE when it names none.
  BOOL OpenRowInCodeView();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The table that shows the selected part, or null.
  CMyListCtrl* ShownTable();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  // The selection of the table moved (keyboard or mouse) or a row was
  // clicked: the details follow it.
  BOOL OnNotify(int id, int code, NMHDR* pNMHDR, LRESULT* pResult) override;
  void OnDumpPart();
  DECLARE_MESSAGE_MAP()

 private:
  void Clear();
  void ShowPart(int part);
  // Gives the table a part's columns, unless it has them already (a part
  // of another kind of table starts unsorted and without a find text).
  void ShowColumns(const PartColumns& columns);
  void ShowDetails(int row);
  bool m_bStale = false;
  const PartColumns* m_pTableColumns = nullptr;  // the columns the table has
};
