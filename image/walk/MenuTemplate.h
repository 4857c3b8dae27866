// A menu (RT_MENU): the standard template (version 0: items of a 16-bit
// option, an id unless the item opens a popup, and its text; a popup's items
// follow it, each level ended by MF_END) or the extended one (version 1:
// items of type, state, a 32-bit id, a flags word and the text, aligned to
// 32 bits; a popup has a help id and its items follow). Popups nest at most
// kMaxMenuDepth levels deep; every item takes at least 4 bytes, so the items
// grow with the data, and at most kMaxMenuItems are read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "walk/ResourceCursor.h"

inline constexpr uint32_t RT_MENU = 4;
inline constexpr size_t kMaxMenuDepth = 16;
// More items than any menu holds end the menu (kBudget): a hostile template
// of megabytes does not become millions of items.
inline constexpr size_t kMaxMenuItems = 65536;
// Options of the standard template and types of the extended one.
inline constexpr uint32_t MF_GRAYED = 0x01, MF_DISABLED = 0x02, MF_BITMAP = 0x04, MF_CHECKED = 0x08, MF_POPUP = 0x10,
                          MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_END = 0x80, MF_OWNERDRAW = 0x100,
                          MF_SEPARATOR = 0x800, MF_HELP = 0x4000;
// States of the extended template.
inline constexpr uint32_t MFS_GRAYED = 0x03, MFS_CHECKED = 0x08, MFS_HILITE = 0x80, MFS_DEFAULT = 0x1000;

struct MenuItem {
  uint8_t depth = 0;  // 0 for the menu bar's items
  bool popup = false;
  bool separator = false;
  uint32_t id = 0;      // the command; a popup of the standard template has none (0)
  uint32_t flags = 0;   // the option word (standard) or the type (extended)
  uint32_t state = 0;   // extended only
  uint32_t helpId = 0;  // extended popups only
  std::string text;     // UTF-8
};

struct Menu {
  bool extended = false;
  uint16_t version = 0;
  uint32_t helpId = 0;  // extended: the menu's
  std::vector<MenuItem> items;  // depth first, as stored
  ResourceFormEnd end = ResourceFormEnd::kWhole;
};

Menu ParseMenu(std::span<const uint8_t> data);
