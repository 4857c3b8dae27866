/*
 * Turns the bytes of an accelerator resource into entries, and an entry into display text such as
 * "Ctrl+Shift+F5". ParseAccelerators reads fixed 8-byte records through a ResourceCursor until one
 * carries ACCEL_LAST. AcceleratorKeyText then names the key, as a virtual key or as a character,
 * and puts the modifier prefixes before it.
 */
#include "walk/AcceleratorTable.h"

#include <cstdio>

AcceleratorTable ParseAccelerators(std::span<const uint8_t> data) {
  AcceleratorTable table;
  ResourceCursor c(data);
  // Only whole records are read. A trailing piece shorter than 8 bytes is dropped, and empty data
  // gives no entries.
  while (c.Left() >= 8) {
    Accelerator a;
    a.flags = c.U16();
    a.key = c.U16();
    a.id = c.U16();
    c.Skip(2);
    table.entries.push_back(a);
    // The flagged entry is kept before returning, and bytes after it are not read.
    if (a.flags & ACCEL_LAST) return table;
  }
  // Reached only when the records ran out with none flagged last, including for empty data.
  table.end = ResourceFormEnd::kCut;
  return table;
}

namespace {

std::string VirtualKeyName(uint16_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  // Function keys: 0x70 gives "F1" and 0x74 gives "F5", up to 0x87 as "F24".
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);
  if (vk >= 0x60 && vk <= 0x69) return "Num " + std::to_string(vk - 0x60);
  switch (vk) {
    case 0x03: return "Break";
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0C: return "Clear";
    case 0x0D: return "Enter";
    case 0x10: return "Shift";
    case 0x11: return "Ctrl";
    case 0x12: return "Alt";
    case 0x13: return "Pause";
    case 0x14: return "CapsLock";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    case 0x21: return "PgUp";
    case 0x22: return "PgDn";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2C: return "PrtScn";
    case 0x2D: return "Ins";
    case 0x2E: return "Del";
    case 0x2F: return "Help";
    case 0x5D: return "Menu";
    case 0x6A: return "Num *";
    case 0x6B: return "Num +";
    case 0x6D: return "Num -";
    case 0x6E: return "Num .";
    case 0x6F: return "Num /";
    case 0x90: return "NumLock";
    case 0x91: return "ScrollLock";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: break;
  }
  // Codes with no name fall back to hex, so 0xE5 gives "VK 0xE5". 16 bytes holds even a four-digit
  // value.
  char buf[16];
  std::snprintf(buf, sizeof buf, "VK 0x%02X", vk);
  return buf;
}

// A character key: a control character as Ctrl and its letter, a printable
// one as itself (Latin-1 above 0x7F, as a resource compiler writes it).
std::string CharacterKey(uint16_t ch, bool& ctrl) {
  if (ch < 0x20) {
    ctrl = true;
    // 0x03 maps to 'C' and 0x00 to '@'. The caller's ctrl is raised, so the text becomes "Ctrl+C".
    return std::string(1, static_cast<char>('@' + ch));
  }
  if (ch == 0x20) return "Space";
  if (ch < 0x7F) return std::string(1, static_cast<char>(ch));
  if (ch == 0x7F) return "Del";
  // Code units above 0x7F are written as UTF-8: two bytes below 0x800 (0xE9 gives C3 A9), three
  // otherwise.
  std::string out;
  if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
  } else {
    // A surrogate code unit gets a fixed three-byte sequence instead of an encoding of itself.
    if (ch >= 0xD800 && ch <= 0xDFFF) return "\xEF\xBF\xBD";
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  return out;
}

}  // namespace

std::string AcceleratorKeyText(const Accelerator& a) {
  bool ctrl = (a.flags & ACCEL_CONTROL) != 0;
  // ctrl starts from the flags, and a control character can also set it. Either way "Ctrl+" is
  // written once, and the modifiers always come in the order Ctrl, Shift, Alt.
  const std::string key = (a.flags & ACCEL_VIRTKEY) ? VirtualKeyName(a.key) : CharacterKey(a.key, ctrl);
  std::string text;
  if (ctrl) text += "Ctrl+";
  if (a.flags & ACCEL_SHIFT) text += "Shift+";
  if (a.flags & ACCEL_ALT) text += "Alt+";
  return text + key;
}
