// CMemoryDlg: a window showing one hex dump in a list, in a fixed-pitch font
// so that the bytes stand under their column titles. A dump of a named area
// of the loaded file is titled with the area and the file ("NT 头 — a.dll");
// asking for the same area again brings its open window to the front, other
// dumps open a window of their own ("查看内存"), beside the main window or,
// where there is no room beside it, cascaded over it. Each keeps its own
// rows (or shows the loaded image's bytes in place), can be resized, is
// owned by the main window and deletes itself once closed (close box, Esc,
// Enter, Ctrl+W). The main window closes them all (CloseAll) before it lets
// go of the image they show. A dump's rows stay in address order (its column
// titles do not sort it); Ctrl+F finds rows and Ctrl+C copies them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Dialog.h"
#include "Gdi.h"
#include "MyListCtrl.h"
#include "Resources.h"
#include "text/HexDumpRows.h"

class CMemoryDlg : public CDialog {
 public:
  CMemoryDlg() : CDialog(IDD) {}

  enum { IDD = IDD_MEMORY };
  static constexpr std::string_view kColumns = "Addr.| 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F|";

  // Opens one more memory view window showing text (a hex dump's table text).
  // Returns the window, which lives until the user closes it; null when it
  // could not be made.
  static CMemoryDlg* ShowDump(std::string_view text);
  // Opens one more memory view window showing the hex dump of `bytes`, the
  // first of which lies at address `start` (the file offset, for bytes of the
  // image): the rows HexDumpText would write for them. The window keeps a
  // copy of the bytes and makes a row's cells only when the row is shown,
  // found or copied: a dump of N bytes holds the copy and the list view's own
  // records of its rows (16 bytes a row), never the text of its rows. No
  // bytes: an empty window. Returns the window, or null.
  static CMemoryDlg* ShowDump(std::span<const uint8_t> bytes, uint64_t start);
  // The same for rows of the loaded image made elsewhere (HeaderDumpRows,
  // ResourceDumpRows), without a copy: the window reads the image's bytes in
  // place, so a dump of N bytes adds only the list view's records of its
  // rows. The main window calls CloseAll before the image goes.
  static CMemoryDlg* ShowDump(const HexDumpRows& rows);
  // The same for a named area of the loaded file (a header, "节表", a
  // resource's path, a directory part): the window of that area when one is
  // open, brought to the front, else a new one titled with the area and the
  // file. Every area of the file before is closed when another file loads.
  static CMemoryDlg* ShowDump(const HexDumpRows& rows, std::string_view area);
  // Closes every memory view window, at once letting go of the bytes each
  // shows: when another file is loaded and when the main window closes.
  static void CloseAll();
  // The open window of an area, or null.
  static CMemoryDlg* FindArea(std::string_view area);
  const std::string& Area() const { return m_area; }

  CMyListCtrl m_list;

 protected:
  // Wide enough for whole rows and as tall as the main window, within the screen.
  void FitToRows();

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // A new window, not yet shown, titled for area (none: the template's
  // title); null when it could not be made.
  static CMemoryDlg* Make(std::string_view area = {});
  // Shows m_rows, made as they are shown.
  void ShowRows();
  // Sizes the window to its rows, places it and shows it.
  void Present();
  // Brings the window to the front (restored when minimised); returns it.
  CMemoryDlg* Raise();

  CFont m_font;  // the list's fixed-pitch font
  std::vector<uint8_t> m_bytes;  // a dump made from bytes: its own copy of them
  HexDumpRows m_rows;            // over m_bytes, or over the image's bytes
  std::string m_area;            // the area shown, empty for a dump of no named area
};
