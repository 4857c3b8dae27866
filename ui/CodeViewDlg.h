// CCodeViewDlg: the window "反汇编 — FILE" showing the loaded image's code in
// a CodeView, decoded as it is shown, so that a section of any size opens at
// once. It opens at an RVA (the entry point, a row that names code, the hex
// view's cursor), follows an instruction's target (Enter, a double-click)
// with a history (Alt+Left or Backspace back, Alt+Right forward), goes to an
// RVA or a VA, finds text forward in the listing within a bound, copies the
// selected rows as the dump writes them (Ctrl+C) and opens the hex view at
// the cursor's bytes (Ctrl+H). Like the hex view it reads the loader's bytes
// in place: the main window re-points it at every load (Release before the
// old file goes, ShowFile after) and closes it with itself. Ctrl+G goes to,
// Ctrl+F finds, F3 finds the next, Ctrl+W and Esc close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dialog.h"
#include "Gdi.h"
#include "Resources.h"
#include "code/CodeNames.h"
#include "code/CodeReader.h"
#include "format/PeParser.h"

class CodeView;

class CCodeViewDlg : public CDialog {
 public:
  CCodeViewDlg() : CDialog(IDD) {}
  ~CCodeViewDlg() override;
  enum { IDD = IDD_CODEVIEW };

  // Bytes a search passes over before it stops and says so.
  static constexpr uint64_t kFindBytes = uint64_t{4} << 20;

  // A new window, not yet shown; null when it could not be made.
  static CCodeViewDlg* Make();

  // Takes the code of a loaded file (the loader's bytes, read in place),
  // showing nothing until a GoTo; a file that is no image, or of a machine
  // not decoded, says why.
  void ShowFile(int kind, uint8_t* base, uint64_t size, const std::string& path);
  // Lets go of the bytes (before the loader does): the view empties.
  void Release();
  void Present();

  // Shows the code at an RVA (a VA with GoToVa), the history keeping where
  // the cursor was; false, saying so, where no code can be shown.
  bool GoToRva(uint64_t rva);
  bool GoToVa(uint64_t va);
  bool GoToEntry();
  // The code at a file offset (the hex view's cursor); false, saying so,
  // when no section maps it.
  bool GoToOffset(uint64_t offset);
  // Follows the cursor's instruction to its target; back and forward in the
  // history. False when there is nowhere to go.
  bool Follow();
  bool Back();
  bool Forward();
  // Finds the find box's text (case aside) in the rows after the cursor.
  bool FindNext();
  // Copies the selected rows to the clipboard.
  void Copy();
  // Opens the hex view at the cursor's bytes.
  bool OpenHex();
  void Say(const std::string& text);

  CodeView* View() const { return m_pView; }
  std::string WhereText() const;
  uint64_t ImageBase() const { return m_imageBase; }

  std::function<void()> m_onGone;
  // Shows the hex view at a file offset.
  std::function<void(uint64_t)> m_openHexView;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  void OnGoToRva();
  void OnGoToVa();
  void OnFindNext() { FindNext(); }
  DECLARE_MESSAGE_MAP()

 private:
  // Shows rva without touching the history.
  bool Show(uint64_t rva);
  void CursorMoved(uint32_t rva);
  void FocusEdit(int id);

  CodeView* m_pView = nullptr;
  CFont m_font;
  CPeParser m_parser;
  std::unique_ptr<CodeNames> m_names;
  std::unique_ptr<CodeReader> m_reader;
  uint64_t m_imageBase = 0;
  std::string m_strFileName;
  std::vector<uint32_t> m_back;
  std::vector<uint32_t> m_forward;
};
