// CHexViewDlg: the window "十六进制 — FILE" showing every byte of the loaded
// file in a HexView (drawn as it is shown, so a file of gigabytes opens at
// once). It goes to a file offset or an RVA (translated as the pages
// translate it), finds bytes typed in hexadecimal or text (as typed, or as
// UTF-16LE) forwards and backwards from the cursor in slices between which
// the window keeps answering, and names the structure under the cursor. It
// reads the loader's bytes in place: the main window re-points it at every
// load (Release before the old file goes, ShowFile after) and closes it with
// itself. Ctrl+G goes to, Ctrl+F finds, F3 and Shift+F3 find the next and
// previous match, Ctrl+D shows the code at the cursor, Ctrl+W and Esc close.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Dialog.h"
#include "Gdi.h"
#include "Resources.h"
#include "format/PeParser.h"
#include "text/ByteSearch.h"
#include "text/FileLayout.h"

class HexView;

class CHexViewDlg : public CDialog {
 public:
  CHexViewDlg() : CDialog(IDD) {}
  ~CHexViewDlg() override;
  enum { IDD = IDD_HEXVIEW };

  // A new window, not yet shown; null when it could not be made.
  static CHexViewDlg* Make();

  // Shows the bytes of a loaded file (kind as the loader classified it; the
  // bytes are the loader's, read in place) from offset 0. `zeros` are the
  // ranges the loader knows to be zeros (a sparse file's holes), which a
  // search passes over; they must live as long as the bytes.
  void ShowFile(int kind, uint8_t* base, uint64_t size, const std::string& path,
                std::span<const std::pair<uint64_t, uint64_t>> zeros = {});
  // Lets go of the bytes (before the loader does): the view empties and a
  // search stops.
  void Release();
  // Shows the window and brings it to the front.
  void Present();

  // Puts the cursor on a file offset; false, saying so, past the end.
  bool GoToOffset(uint64_t offset);
  // Puts the cursor where the loader finds an RVA; false, saying so, when
  // the RVA is not placed or the file is no PE image.
  bool GoToRva(uint64_t rva);
  // Starts a search for what the find box holds, from the cursor: its
  // first slice runs at once, the rest between events. False, saying so,
  // when the box holds nothing to find.
  bool Find(bool forward);
  bool Searching() const { return m_search != nullptr; }
  // Says something in the message line ("未找到", ...).
  void Say(const std::string& text);

  HexView* View() const { return m_pView; }
  // The text of the status line under the view for the cursor's offset.
  std::string WhereText() const;

  // Called once the window is gone (the main window forgets it).
  std::function<void()> m_onGone;
  // Lets go of the bytes of [from, to) that the loader read on demand (a
  // search has passed them), so that a search through a file of gigabytes
  // does not hold it all in memory; they are read again when shown.
  std::function<void(uint64_t from, uint64_t to)> m_forget;
  // Shows the code at a file offset (Ctrl+D: the cursor's).
  std::function<void(uint64_t offset)> m_openCodeView;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  void OnGoToOffset();
  void OnGoToRva();
  void OnFindNext() { Find(true); }
  void OnFindPrev() { Find(false); }
  DECLARE_MESSAGE_MAP()

 private:
  void CursorMoved(uint64_t offset);
  void StopSearch();
  // Runs the search for about a frame's time; ends it when it is done.
  void SearchSlice();
  void FocusEdit(int id);

  HexView* m_pView = nullptr;
  CFont m_font;
  CPeParser m_parser;  // the loaded file, for RVAs
  FileLayout m_layout;
  std::string m_strFileName;
  std::unique_ptr<ByteSearch> m_search;
  uint64_t m_searchFrom = 0;  // where the search began
  bool m_searchForward = true;
  std::span<const std::pair<uint64_t, uint64_t>> m_zeros;  // the loader's, while its bytes are shown
  QTimer m_searchTimer;
  QElapsedTimer m_searchClock;
};
