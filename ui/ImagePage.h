// CImagePage: a tab page that shows the loaded PE image. It is a dialog and
// the navigator over the image it shows. The main window hands it every load
// of a PE32 or PE64 file, and tells it when a load is not one.
#pragma once

#include <cstdint>

#include "Dialog.h"
#include "format/PeParser.h"

class CImagePage : public CDialog, public CPeParser {
 public:
  using CDialog::CDialog;

  // A load of kind 2 or 3: fills the page from the image.
  virtual void ShowImage(int kind, uint8_t* base, uint64_t size) = 0;
  // A load of any other kind: the page empties its lists and lets go of the
  // image, which the loader has released; its other fields keep their text.
  virtual void ReleaseImage() { Detach(); }
  // The navigator that is attached first to every load (the header page):
  // a page showing the same image shares its section index, built once per
  // load, instead of building its own.
  void ShareSectionIndexOf(CPeParser* loaded) { m_pIndexSource = loaded; }

  // The keys that open the hex view at a page's selected row: Enter on the
  // list (or nothing, for a page without one), Ctrl+H anywhere on the page.
  static bool IsHexViewKey(const MSG* pMsg, const CWnd* list) {
    if (pMsg->message != WM_KEYDOWN) return false;
    if (pMsg->wParam == 'H' && pMsg->modifiers == MK_CONTROL) return true;
    return list != nullptr && pMsg->wParam == VK_RETURN && !pMsg->modifiers && list->GetSafeHwnd() &&
           pMsg->hwnd == list->GetSafeHwnd();
  }

  // The key that opens the code view at the code a page's selected row
  // names: Ctrl+D anywhere on the page.
  static bool IsCodeViewKey(const MSG* pMsg) {
    return pMsg->message == WM_KEYDOWN && pMsg->wParam == 'D' && pMsg->modifiers == MK_CONTROL;
  }

 protected:
  // Attach for the page's Show...: sharing the section index of the loaded
  // image when that is the image to show.
  void AttachImage(int kind, uint8_t* base, uint64_t size) {
    if (m_pIndexSource && m_pIndexSource->GetKind() == kind && m_pIndexSource->GetBase() == base &&
        m_pIndexSource->Bytes().size() == size)
      AttachLike(*m_pIndexSource);
    else
      Attach(kind, base, size);
  }

 private:
  CPeParser* m_pIndexSource = nullptr;
};
