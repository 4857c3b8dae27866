// The small vocabulary of the dialog framework: integer types, result codes,
// show commands, list, tree and tab notification codes, tree item handles,
// rectangles and points.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using DWORD_PTR = uintptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Dialog results and the ids of the standard buttons.
inline constexpr int IDOK = 1;
// Message box icons.
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDCANCEL = 2;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Messages seen by PreTranslateMessage.
inline constexpr UINT WM_KEYDOWN = 0x0100;

// Virtual keys; letters and digits are their upper-case ASCII codes.
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_PRIOR = 0x21;  // Page Up
inline constexpr int VK_NEXT = 0x22;   // Page Down

// Modifier keys held with a key or a mouse message.
inline constexpr UINT MK_SHIFT = 0x04;
inline constexpr UINT MK_CONTROL = 0x08;
inline constexpr UINT MK_ALT = 0x20;

// Command notification codes.
inline constexpr int BN_CLICKED = 0;

// Notification codes (WM_NOTIFY).
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int TVN_SELCHANGED = -402;
inline constexpr int TCN_SELCHANGE = -551;

// List view: extended styles, item search flags, column format and widths.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x01;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
inline constexpr UINT LVNI_SELECTED = 0x02;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// Tree view: an item (null: none), the invisible root above the top-level
// items, and the expand commands.
struct TreeItemHandle;
using HTREEITEM = TreeItemHandle*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(~uintptr_t{0xFFFF});
inline constexpr UINT TVE_COLLAPSE = 0x1;
inline constexpr UINT TVE_EXPAND = 0x2;

// Colour requests (reflected WM_CTLCOLOR).
inline constexpr UINT CTLCOLOR_STATIC = 6;

// File dialog flags.
inline constexpr DWORD OFN_HIDEREADONLY = 0x04;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x02;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

struct CPoint {
  int x = 0;
  int y = 0;
  CPoint() = default;
  CPoint(int px, int py) : x(px), y(py) {}
  bool operator==(const CPoint&) const = default;
};

// A rectangle whose right and bottom edges lie outside it.
struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  BOOL PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void DeflateRect(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
  }
  bool operator==(const CRect&) const = default;
};

// The header of a notification: the control that sends it and the code.
struct NMHDR {
  void* hwndFrom = nullptr;
  int idFrom = 0;
  int code = 0;
};

// A message on its way to a window, as PreTranslateMessage sees it: the
// window (widget) it is for, WM_KEYDOWN with the virtual key in wParam, and
// the modifier keys held (MK_SHIFT, MK_CONTROL, MK_ALT).
struct MSG {
  void* hwnd = nullptr;
  UINT message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  UINT modifiers = 0;
};
