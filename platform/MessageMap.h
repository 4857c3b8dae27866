// Message maps: a static table per window class that wires button clicks,
// notifications (list clicks, tab changes), dropped files, WM_CLOSE, mouse
// moves and clicks, and reflected colour requests to the class's On...
// handlers. Every entry is checked by the compiler: a handler with the wrong
// signature does not build.
//
//   // in the class:   DECLARE_MESSAGE_MAP()
//   BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
//     ON_BN_CLICKED(1000, &CMainDlg::OnButtonOpen)
//     ON_NOTIFY(TCN_SELCHANGE, 1002, &CMainDlg::OnSelchangeTab)
//     ON_WM_DROPFILES()
//     ON_WM_CLOSE()
//   END_MESSAGE_MAP()
#pragma once

#include <vector>

#include "WinDefs.h"

class CWnd;
class CDC;
class CBrush;
struct CDropFiles;
using HDROP = CDropFiles*;
using HBRUSH = CBrush*;

struct MessageEntry {
  enum class Kind { Command, Notify, DropFiles, Close, MouseMove, LButtonDown, CtlColorReflect };
  Kind kind;
  int id = 0;    // control id (Command, Notify)
  int code = 0;  // notification code (Command, Notify)
  void (*onCommand)(CWnd*) = nullptr;                    // Command, Close
  void (*onNotify)(CWnd*, NMHDR*, LRESULT*) = nullptr;   // Notify
  void (*onDrop)(CWnd*, HDROP) = nullptr;                // DropFiles
  void (*onMouse)(CWnd*, UINT, CPoint) = nullptr;        // MouseMove, LButtonDown
  HBRUSH (*onCtlColor)(CWnd*, CDC*, UINT) = nullptr;     // CtlColorReflect
};

struct MessageMap {
  const MessageMap* (*base)();  // the base class's map, or null
  std::vector<MessageEntry> entries;

  // The first entry of this map or of a base map that matches.
  const MessageEntry* Find(MessageEntry::Kind kind, int id = 0, int code = 0) const {
    for (const MessageMap* m = this; m != nullptr; m = m->base ? m->base() : nullptr)
      for (const MessageEntry& e : m->entries)
        if (e.kind == kind && e.id == id && e.code == code) return &e;
    return nullptr;
  }
};

#define DECLARE_MESSAGE_MAP()                   \
 public:                                        \
  static const ::MessageMap* GetThisMessageMap(); \
  const ::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const ::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                       \
    static const ::MessageMap map{&baseClass::GetThisMessageMap, {

#define END_MESSAGE_MAP() \
  }};                     \
  return &map;            \
  }

#define ON_BN_CLICKED(id, memberFn)                                                      \
  ::MessageEntry{::MessageEntry::Kind::Command, (id), BN_CLICKED,                        \
                 [](CWnd* w) { (static_cast<ThisClass*>(w)->*(memberFn))(); }},

// handler: void OnX(NMHDR* pNMHDR, LRESULT* pResult)
#define ON_NOTIFY(code, id, memberFn)                                                          \
  ::MessageEntry{::MessageEntry::Kind::Notify, (id), (code), nullptr,                          \
                 [](CWnd* w, NMHDR* h, LRESULT* r) { (static_cast<ThisClass*>(w)->*(memberFn))(h, r); }},

// handler: void OnDropFiles(HDROP hDropInfo)
#define ON_WM_DROPFILES()                                                                           \
  ::MessageEntry{::MessageEntry::Kind::DropFiles, 0, 0, nullptr, nullptr,                           \
                 [](CWnd* w, HDROP h) { static_cast<ThisClass*>(w)->OnDropFiles(h); }},

// handler: void OnClose()
#define ON_WM_CLOSE() \
  ::MessageEntry{::MessageEntry::Kind::Close, 0, 0, [](CWnd* w) { static_cast<ThisClass*>(w)->OnClose(); }},

// handler: void OnMouseMove(UINT nFlags, CPoint point), point in client coordinates
#define ON_WM_MOUSEMOVE()                                                             \
  ::MessageEntry{::MessageEntry::Kind::MouseMove, 0, 0, nullptr, nullptr, nullptr,    \
                 [](CWnd* w, UINT f, CPoint p) { static_cast<ThisClass*>(w)->OnMouseMove(f, p); }},

// handler: void OnLButtonDown(UINT nFlags, CPoint point)
#define ON_WM_LBUTTONDOWN()                                                            \
  ::MessageEntry{::MessageEntry::Kind::LButtonDown, 0, 0, nullptr, nullptr, nullptr,   \
                 [](CWnd* w, UINT f, CPoint p) { static_cast<ThisClass*>(w)->OnLButtonDown(f, p); }},

// handler: HBRUSH CtlColor(CDC* pDC, UINT nCtlColor); the control decides its own colours
#define ON_WM_CTLCOLOR_REFLECT()                                                                \
  ::MessageEntry{::MessageEntry::Kind::CtlColorReflect, 0, 0, nullptr, nullptr, nullptr, nullptr, \
                 [](CWnd* w, CDC* dc, UINT c) { return static_cast<ThisClass*>(w)->CtlColor(dc, c); }},
