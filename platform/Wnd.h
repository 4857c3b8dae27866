// CWnd: a window of the dialog framework, standing for one widget. Windows
// are addressed by numeric ids (GetDlgItem); texts are UTF-8. A CWnd either
// owns its widget (a dialog it created) or stands for a control that its
// dialog owns (bound by DDX_Control, or a wrapper made by GetDlgItem).
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "MessageMap.h"
#include "WinDefs.h"

class CFont;
class QIcon;

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  static const MessageMap* GetThisMessageMap();
  virtual const MessageMap* GetMessageMap() const;

  // The widget, null when the window does not exist (yet, or any more).
  QWidget* GetSafeHwnd() const { return m_hWnd.data(); }
  // The CWnd that stands for a widget: the bound one, else a wrapper of the
  // control's kind owned by the nearest enclosing CWnd; null for null.
  static CWnd* FromHandle(QWidget* w);
  // The bound CWnd of a widget, or null.
  static CWnd* FromHandlePermanent(const QWidget* w);

  // This object stands for w from now on (w is not owned).
  void SubclassWindow(QWidget* w);
  QWidget* UnsubclassWindow();

  // ---- children by id -------------------------------------------------------
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  void SetDlgItemText(int id, const std::string& text);
  std::string GetDlgItemText(int id) const;

  // ---- the window itself ----------------------------------------------------
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(const CRect& rect, BOOL bRepaint = TRUE);
  void GetClientRect(CRect* rect) const;
  void GetWindowRect(CRect* rect) const;  // screen coordinates
  void ScreenToClient(CRect* rect) const;
  void ScreenToClient(CPoint* point) const;
  void ClientToScreen(CPoint* point) const;
  CWnd* GetParent() const;
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
  void SetIcon(const QIcon& icon, BOOL bBigIcon);
  void Invalidate(BOOL bErase = TRUE);
  virtual BOOL DestroyWindow();

  // The window that has the keyboard focus, or null.

  // ---- message delivery (the widgets call these) ----------------------------
  // A key on its way to the focus window is offered first to every window
  // from the focus window up to its top-level window; the first that returns
  // TRUE has dealt with it and it goes no further.
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // WM_COMMAND from control id; false when nothing handled it.
  virtual BOOL OnCommand(int id, int code);
  // WM_NOTIFY from control id.
  virtual BOOL OnNotify(int id, int code, NMHDR* pNMHDR, LRESULT* pResult);
  void SendDropFiles(HDROP hDrop);
  // WM_CLOSE: the map's handler, else the default handling.
  void SendClose();
  void SendMouse(MessageEntry::Kind kind, UINT nFlags, CPoint point);

  // Called when the widget of a window that this object created is destroyed.
  void WidgetDestroyed();

 protected:
  // The default handling of WM_CLOSE.
  virtual void DefaultClose() { DestroyWindow(); }
  // Called once the window has been destroyed; self-deleting windows delete
  // themselves here.
  virtual void PostNcDestroy() {}
  // Makes this object own w (a window it created).
  void AttachOwned(QWidget* w);

  QPointer<QWidget> m_hWnd;
  bool m_bOwnsWidget = false;

 private:
  // Wrappers of controls that no object is bound to, by widget.
  mutable std::map<const QWidget*, std::unique_ptr<CWnd>> m_temps;
};

// The widget of control id among the children of parent, or null.
QWidget* FindControl(const QWidget* parent, int id);
// Tags w as control id.
void SetControlId(QWidget* w, int id);
int ControlId(const QWidget* w);
// Sends notification code from control w to the window of its dialog, as
// WM_NOTIFY does.
void NotifyDialog(QWidget* w, int code);

// Sets the cursor of the window whose mouse message is being handled (until
// the next mouse move over it). Outside a mouse message it does nothing.
void SetCursor(const QCursor& cursor);

// Marks the widget whose mouse message is being handled, for SetCursor.
class MouseDispatch {
 public:
  explicit MouseDispatch(QWidget* w);
  ~MouseDispatch();
  MouseDispatch(const MouseDispatch&) = delete;
  MouseDispatch& operator=(const MouseDispatch&) = delete;

 private:
  QWidget* m_previous;
};
