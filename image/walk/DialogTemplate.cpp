/*
 * Parses an RT_DIALOG resource into a Dialog by reading fields in order through one
 * ResourceCursor: the header, whose field order differs between the standard and extended layouts,
 * then the font when DS_SETFONT is set, then each control. The cursor's Cut state marks a read
 * past the data. A control is kept only when its fixed fields and names were read whole, and any
 * cut sets end to kCut. The two text helpers render name-or-ordinal fields.
 */
#include "walk/DialogTemplate.h"

namespace {

void ReadFont(ResourceCursor& c, Dialog& d) {
  if (!(d.style & DS_SETFONT)) return;
  DialogFont f;
  f.pointSize = c.U16();
  if (d.extended) {
    f.weight = c.U16();
    // Read only in the extended layout; the standard one goes straight to the typeface after the
    // point size.
    f.italic = c.U8() != 0;
    f.charset = c.U8();
  }
  f.typeface = c.Sz();
  d.font = std::move(f);
}

}  // namespace

Dialog ParseDialog(std::span<const uint8_t> data) {
  Dialog d;
  ResourceCursor c(data);
  // DLGTEMPLATEEX begins with its version 1 and the signature 0xFFFF.
  d.extended = data.size() >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
  if (d.extended) {
    // Skips the version and signature just checked.
    c.Skip(4);
    d.helpId = c.U32();
    d.exStyle = c.U32();
    d.style = c.U32();
  } else {
    d.style = c.U32();
    d.exStyle = c.U32();
  }
  d.controlCount = c.U16();
  d.x = c.I16();
  d.y = c.I16();
  d.cx = c.I16();
  d.cy = c.I16();
  d.menu = c.SzOrOrdinal();
  d.windowClass = c.SzOrOrdinal();
  d.title = c.Sz();
  ReadFont(c, d);
  // A stored count larger than the data stops at the first cut.
  for (uint16_t i = 0; i < d.controlCount && !c.Cut(); ++i) {
    // Each control starts on a 4-byte boundary of the data.
    c.Align4();
    DialogControl k;
    if (d.extended) {
      k.helpId = c.U32();
      k.exStyle = c.U32();
      k.style = c.U32();
    } else {
      k.style = c.U32();
      k.exStyle = c.U32();
    }
    k.x = c.I16();
    k.y = c.I16();
    k.cx = c.I16();
    k.cy = c.I16();
    // 32-bit in the extended layout, 16-bit in the standard one.
    k.id = d.extended ? c.U32() : c.U16();
    k.windowClass = c.SzOrOrdinal();
    k.text = c.SzOrOrdinal();
    k.extraBytes = c.U16();
    // A control cut part-way is dropped, not kept half read.
    if (c.Cut()) break;
    d.controls.push_back(std::move(k));
    // Creation data is skipped unread; skipping past the end leaves the cursor cut, ending the
    // loop.
    c.Skip(d.controls.back().extraBytes);
  }
  if (c.Cut()) d.end = ResourceFormEnd::kCut;
  return d;
}

std::string NameOrOrdinalText(const NameOrOrdinal& v) {
  return v.isOrdinal ? "#" + std::to_string(v.ordinal) : v.text;
}

std::string ControlClassText(const NameOrOrdinal& windowClass) {
  static constexpr const char* kNames[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
  // Only 0x80 to 0x85 have names: 0x82 gives "Static", and 0x86 falls through to "#134".
  if (windowClass.isOrdinal && windowClass.ordinal >= 0x80 && windowClass.ordinal <= 0x85)
    return kNames[windowClass.ordinal - 0x80];
  return NameOrOrdinalText(windowClass);
}
