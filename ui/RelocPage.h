// CRelocPage: the "[Reloc]" tab (template 142). The upper list holds the
// blocks of the base relocation table (page RVA, block size, entry count,
// section); the lower one the entries of the selected block, chosen by mouse
// or keyboard. Only the blocks are walked when the page is filled; a block's
// entries are read from the image when it is selected, so a table of
// millions of entries fills at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ImagePage.h"
#include "MyListCtrl.h"
#include "walk/RelocWalk.h"
#include "Resources.h"

class CRelocPage : public CImagePage {
 public:
  CRelocPage() : CImagePage(IDD) {}
  enum { IDD = IDD_RELOC };

  // Shows the blocks of a PE32 or PE64 load (kind 2 or 3) with its mapping
  // size; the entry list stays empty until a block is selected. Without a
  // relocation directory both lists stay empty.
  void ShowRelocations(int kind, uint8_t* base, uint64_t size);
  void ShowImage(int kind, uint8_t* base, uint64_t size) override { ShowRelocations(kind, base, size); }
  void ReleaseImage() override;
  // Empties the entry list and fills it with the entries of a block row; -1
  // (nothing selected) leaves it empty.
  void ShowEntries(int row);

  CMyListCtrl m_blockList;
  CMyListCtrl m_entryList;
  // The table shown: row i of the block list is block i.
  RelocTable m_table;
  // The block row whose entries the lower list shows, or -1.
  int m_nEntryRow = -1;
  // Opens the hex view at a file offset, with a note for its message line
  // (or none); given by the main window.
  std::function<void(uint64_t offset, const std::string& note)> m_openHexView;
  // Opens the hex view at the selected block's header (a double-click or
  // Enter on its row, Ctrl+H); FALSE when no block is selected.
  BOOL OpenSelectedInHexView();
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The selection moved (keyboard or mouse), or a row was clicked: the entries follow it.
  void OnBlockChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDblclkBlock(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()
};
