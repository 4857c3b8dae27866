// A dialog (RT_DIALOG): the standard template (style, extended style, the
// number of controls, position and size, menu, class and title, the font
// when DS_SETFONT is set, then each control aligned to 32 bits) or the
// extended one (version 1, signature 0xFFFF: help ids, 32-bit control ids
// and a font with weight, italic and character set). Each control takes at
// least 18 bytes, so a hostile count ends with the data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "walk/ResourceCursor.h"

inline constexpr uint32_t RT_DIALOG = 5;
inline constexpr uint32_t DS_SETFONT = 0x40, DS_SHELLFONT = 0x48;

struct DialogFont {
  uint16_t pointSize = 0;
  uint16_t weight = 0;  // extended only
  bool italic = false;  // extended only
  uint8_t charset = 0;  // extended only
  std::string typeface;
};

struct DialogControl {
  uint32_t helpId = 0;  // extended only
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;  // 16 bits in the standard template
  NameOrOrdinal windowClass;  // an ordinal for the predefined classes (0x80 Button ... 0x85 ComboBox)
  NameOrOrdinal text;         // an ordinal names a resource (an icon's id)
  uint16_t extraBytes = 0;    // creation data, skipped
};

struct Dialog {
  bool extended = false;
  uint32_t helpId = 0;  // extended only
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint16_t controlCount = 0;  // as stored
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::string title;
  std::optional<DialogFont> font;  // DS_SETFONT set
  std::vector<DialogControl> controls;
  ResourceFormEnd end = ResourceFormEnd::kWhole;
};

Dialog ParseDialog(std::span<const uint8_t> data);

// "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" for the
// predefined class ordinals, "#<n>" for another ordinal, else the class name.
std::string ControlClassText(const NameOrOrdinal& windowClass);
// The text of a name or ordinal field: the name, or "#<n>".
std::string NameOrOrdinalText(const NameOrOrdinal& v);
