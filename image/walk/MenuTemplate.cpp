#include "walk/MenuTemplate.h"

namespace {

constexpr uint16_t kExLast = 0x80, kExPopup = 0x01;

// Reads one level of items, the popups' levels below them included. Returns
// false when reading must stop (cut, too deep or too many).
bool StandardLevel(ResourceCursor& c, Menu& menu, size_t depth) {
  if (depth >= kMaxMenuDepth) {
    menu.end = ResourceFormEnd::kTooDeep;
    return false;
  }
  for (;;) {
    if (menu.items.size() >= kMaxMenuItems) {
      menu.end = ResourceFormEnd::kBudget;
      return false;
    }
    MenuItem item;
    item.depth = static_cast<uint8_t>(depth);
    item.flags = c.U16();
    item.popup = (item.flags & MF_POPUP) != 0;
    if (!item.popup) item.id = c.U16();
    item.text = c.Sz();
    if (c.Cut()) {
      menu.end = ResourceFormEnd::kCut;
      return false;
    }
    item.separator = (item.flags & MF_SEPARATOR) != 0 || (!item.popup && item.id == 0 && item.text.empty());
    const bool last = (item.flags & MF_END) != 0;
    menu.items.push_back(std::move(item));
    if (menu.items.back().popup && !StandardLevel(c, menu, depth + 1)) return false;
    if (last) return true;
  }
}

bool ExtendedLevel(ResourceCursor& c, Menu& menu, size_t depth) {
  if (depth >= kMaxMenuDepth) {
    menu.end = ResourceFormEnd::kTooDeep;
    return false;
  }
  for (;;) {
    if (menu.items.size() >= kMaxMenuItems) {
      menu.end = ResourceFormEnd::kBudget;
      return false;
    }
    MenuItem item;
    item.depth = static_cast<uint8_t>(depth);
    item.flags = c.U32();
    item.state = c.U32();
    item.id = c.U32();
    const uint16_t info = c.U16();
    item.text = c.Sz();
    // What follows the text (a popup's help id, the next item) is aligned.
    c.Align4();
    item.popup = (info & kExPopup) != 0;
    if (item.popup) item.helpId = c.U32();
    if (c.Cut()) {
      menu.end = ResourceFormEnd::kCut;
      return false;
    }
    item.separator = (item.flags & MF_SEPARATOR) != 0;
    menu.items.push_back(std::move(item));
    if (info & kExPopup && !ExtendedLevel(c, menu, depth + 1)) return false;
    if (info & kExLast) return true;
  }
}

}  // namespace

Menu ParseMenu(std::span<const uint8_t> data) {
  Menu menu;
  ResourceCursor c(data);
  menu.version = c.U16();
  const uint16_t offset = c.U16();
  if (c.Cut()) {
    menu.end = ResourceFormEnd::kCut;
    return menu;
  }
  menu.extended = menu.version == 1;
  if (menu.extended) {
    // The offset counts from the end of its own field to the first item; the
    // menu's help id lies in between.
    ResourceCursor help(data, 4);
    menu.helpId = help.U32();
    ResourceCursor items(data, 4 + size_t(offset));
    if (items.Offset() > data.size()) {
      menu.end = ResourceFormEnd::kCut;
      return menu;
    }
    if (items.Left() > 0) ExtendedLevel(items, menu, 0);
  } else {
    c.Skip(offset);  // extra header bytes: 0 in every compiler's output
    if (c.Cut())
      menu.end = ResourceFormEnd::kCut;
    else if (c.Left() > 0)  // no bytes after the header: a menu without items
      StandardLevel(c, menu, 0);
  }
  return menu;
}
