// Dialog templates as data: the window's caption, size, styles and font, and
// every control with its id, kind, text, position and size in dialog units.
// platform/ turns a template into widgets; res/ holds the program's templates.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// What a control is. The styles below refine it.
enum class ControlKind {
  Static,       // text static
  Picture,      // static showing a bitmap resource (its text is the resource id), or, without one, a picture set later
  GroupBox,
  PushButton,
  CheckBox,
  Edit,
  ListView,
  TreeView,
  TabControl,
};

// Window and control styles, our own bit values.
namespace style {
inline constexpr uint32_t Child = 1u << 0;
inline constexpr uint32_t Popup = 1u << 1;
inline constexpr uint32_t Visible = 1u << 2;
inline constexpr uint32_t Caption = 1u << 3;
inline constexpr uint32_t SysMenu = 1u << 4;
inline constexpr uint32_t ModalFrame = 1u << 5;
inline constexpr uint32_t SetFont = 1u << 6;
inline constexpr uint32_t Border = 1u << 7;
inline constexpr uint32_t TabStop = 1u << 8;
inline constexpr uint32_t ThickFrame = 1u << 22;   // the window can be resized; the template gives its smallest size
inline constexpr uint32_t MinimizeBox = 1u << 23;
inline constexpr uint32_t MaximizeBox = 1u << 24;
// statics
inline constexpr uint32_t Left = 1u << 9;
inline constexpr uint32_t Center = 1u << 10;
inline constexpr uint32_t Right = 1u << 11;
inline constexpr uint32_t NoPrefix = 1u << 12;    // '&' shown as it is
inline constexpr uint32_t NoWordWrap = 1u << 13;
inline constexpr uint32_t Sunken = 1u << 14;
inline constexpr uint32_t Notify = 1u << 15;
inline constexpr uint32_t EndEllipsis = 1u << 26;  // one line; what does not fit ends in "…"
// buttons
inline constexpr uint32_t DefPushButton = 1u << 16;
inline constexpr uint32_t AutoCheckBox = 1u << 17;
// edits
inline constexpr uint32_t ReadOnly = 1u << 18;
inline constexpr uint32_t AutoHScroll = 1u << 19;
inline constexpr uint32_t MultiLine = 1u << 25;  // lines of text with a vertical scroll bar
// list views
inline constexpr uint32_t Report = 1u << 20;
inline constexpr uint32_t SingleSel = 1u << 21;
}  // namespace style

// Extended styles.
namespace exstyle {
inline constexpr uint32_t StaticEdge = 1u << 0;
inline constexpr uint32_t ClientEdge = 1u << 1;
inline constexpr uint32_t AcceptFiles = 1u << 2;
inline constexpr uint32_t AppWindow = 1u << 3;
}  // namespace exstyle

struct ControlTemplate {
  int id;  // -1: a control without id
  ControlKind kind;
  std::string_view text;  // UTF-8
  int x, y, cx, cy;       // dialog units
  uint32_t style = 0;
  uint32_t exStyle = 0;
};

struct DialogTemplate {
  int id;
  std::string_view caption;  // UTF-8; empty for pages
  int x, y, cx, cy;          // dialog units
  uint32_t style;
  uint32_t exStyle;
  std::string_view fontFace;
  int pointSize;
  std::vector<ControlTemplate> controls;
};
