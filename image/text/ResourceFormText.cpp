/*
 * Turns parsed resource templates into plain multi-line previews. ResourceFormText accepts only a
 * data leaf of one of the five handled types, reads its bytes, parses them with the matching
 * parser and hands the result to one of the five text builders. Each builder writes one line per
 * element and sends every text taken from the image through AppendOneLine with kFormText, so that
 * control characters cannot split a line. Each builder then finishes with AppendEnd, which adds a
 * closing line only when parsing stopped before the template's end.
 */
#include "text/ResourceFormText.h"

#include "format/HexText.h"
#include "format/OneLineText.h"
#include "walk/AcceleratorTable.h"
#include "walk/DialogTemplate.h"
#include "walk/MenuTemplate.h"
#include "walk/MessageTable.h"
#include "walk/ResourceWalk.h"
#include "walk/StringTable.h"

namespace {

constexpr const char* kArrow = " \xE2\x86\x92 ";  // " → "

// Texts on one line, as names are spelled everywhere, with the line breaks
// and tabs of a template's text by name.
constexpr OneLineSpelling kFormText{.namedWhitespace = true};

// The last line of a template that did not end where its format says.
void AppendEnd(std::string& out, ResourceFormEnd end) {
  // kWhole adds nothing, so a complete template ends with its last element's line; each other case
  // adds one line naming why reading stopped.
  switch (end) {
    case ResourceFormEnd::kWhole:
      return;
    case ResourceFormEnd::kCut:
      out += "[数据在此结束 / the data ends here]\n";
      return;
    case ResourceFormEnd::kTooDeep:
      out += "[嵌套过深 / nested too deep]\n";
      return;
    case ResourceFormEnd::kBudget:
      out += "[其余未读 / the rest is not read]\n";
      return;
  }
}

// Classic menus and MENUEX keep grayed and checked in different places: an extended item reads
// them from its state, a classic one from its flags, where either MF_GRAYED or MF_DISABLED counts
// as grayed. Only extended items can show [default]; the other markers come from the flags in both
// formats. Example: classic flags MF_CHECKED | MF_HELP give " [checked] [help]".
void AppendMenuFlags(std::string& out, const MenuItem& item, bool extended) {
  const uint32_t f = item.flags;
  const bool grayed = extended ? (item.state & MFS_GRAYED) != 0 : (f & (MF_GRAYED | MF_DISABLED)) != 0;
  const bool checked = extended ? (item.state & MFS_CHECKED) != 0 : (f & MF_CHECKED) != 0;
  if (grayed) out += " [grayed]";
  if (checked) out += " [checked]";
  if (extended && (item.state & MFS_DEFAULT)) out += " [default]";
  if (f & MF_BITMAP) out += " [bitmap]";
  if (f & MF_OWNERDRAW) out += " [ownerdraw]";
  // Both break flags print the same marker.
  if (f & (MF_MENUBARBREAK | MF_MENUBREAK)) out += " [break]";
  if (f & MF_HELP) out += " [help]";
}

}  // namespace

std::string StringTableText(const StringTableBlock& block) {
  std::string out;
  for (const StringTableString& s : block.strings) {
    // One line per string, "<id> → <text>"; an empty block that was read whole gives the empty
    // string.
    out += std::to_string(s.id);
    out += kArrow;
    AppendOneLine(out, s.text, kFormText);
    out.push_back('\n');
  }
  AppendEnd(out, block.end);
  return out;
}

std::string MenuText(const Menu& menu) {
  // The first line names the format, which decides how AppendMenuFlags reads each item.
  std::string out = menu.extended ? "MENUEX\n" : "MENU\n";
  for (const MenuItem& item : menu.items) {
    // Two blanks per level plus two, so a top-level item (depth 0) starts two blanks in and a
    // depth-2 item six.
    out.append(size_t(item.depth + 1) * 2, ' ');
    if (item.separator) {
      // A separator shows no text and no id, only the rule and any flag markers.
      out += "────────";
    } else {
      AppendOneLine(out, item.text, kFormText);
      // A popup shows ▸ instead of an id; a MENUEX popup also shows its id when that is nonzero,
      // and a classic popup never does.
      if (item.popup) {
        out += " \xE2\x96\xB8";  // " ▸"
        if (menu.extended && item.id != 0) out += kArrow + std::to_string(item.id);
      } else {
        out += kArrow + std::to_string(item.id);
      }
    }
    AppendMenuFlags(out, item, menu.extended);
    out.push_back('\n');
  }
  AppendEnd(out, menu.end);
  return out;
}

std::string DialogText(const Dialog& d) {
  // Header example: "DIALOG 0, 0, 200, 100  "About"", followed by the font, style and any optional
  // parts on the same line.
  std::string out = d.extended ? "DIALOGEX " : "DIALOG ";
  out += std::to_string(d.x) + ", " + std::to_string(d.y) + ", " + std::to_string(d.cx) + ", " + std::to_string(d.cy);
  out += "  \"";
  AppendOneLine(out, d.title, kFormText);
  out += "\"";
  if (d.font) {
    out += "  font " + std::to_string(d.font->pointSize) + " \"";
    AppendOneLine(out, d.font->typeface, kFormText);
    out += "\"";
    // Only a DIALOGEX header shows the weight and the italic marker.
    if (d.extended) out += " " + std::to_string(d.font->weight) + (d.font->italic ? " italic" : "");
  }
  out += "  style " + hex::Prefixed(d.style);
  if (d.exStyle) out += "  exstyle " + hex::Prefixed(d.exStyle);
  // The menu and the class appear only when they are set, either as an ordinal or as a nonempty
  // name.
  if (d.menu.isOrdinal || !d.menu.text.empty()) {
    out += "  menu ";
    AppendOneLine(out, NameOrOrdinalText(d.menu), kFormText);
  }
  if (d.windowClass.isOrdinal || !d.windowClass.text.empty()) {
    out += "  class ";
    AppendOneLine(out, NameOrOrdinalText(d.windowClass), kFormText);
  }
  out += "\n";
  // Each control gets its own line, indented two blanks; its text can be a name or an ordinal,
  // like the dialog's menu.
  for (const DialogControl& k : d.controls) {
    out += "  ";
    AppendOneLine(out, ControlClassText(k.windowClass), kFormText);
    out += "  \"";
    AppendOneLine(out, NameOrOrdinalText(k.text), kFormText);
    out += "\"  id " + std::to_string(k.id);
    out += "  at " + std::to_string(k.x) + ", " + std::to_string(k.y) + "  size " + std::to_string(k.cx) + " x " +
           std::to_string(k.cy);
    out += "  style " + hex::Prefixed(k.style);
    if (k.exStyle) out += "  exstyle " + hex::Prefixed(k.exStyle);
    out += "\n";
  }
  AppendEnd(out, d.end);
  return out;
}

std::string AcceleratorText(const AcceleratorTable& table) {
  std::string out;
  for (const Accelerator& a : table.entries) {
    AppendOneLine(out, AcceleratorKeyText(a), kFormText);
    out += kArrow + std::to_string(a.id);
    // ACCEL_NOINVERT is the only flag shown after the id.
    if (a.flags & ACCEL_NOINVERT) out += " [noinvert]";
    out.push_back('\n');
  }
  AppendEnd(out, table.end);
  return out;
}

std::string MessageTableText(const MessageTable& table) {
  std::string out;
  for (const MessageTableEntry& m : table.messages) {
    // Message ids are written in prefixed hex, unlike the decimal ids of the other tables.
    out += hex::Prefixed(m.id);
    out += kArrow;
    AppendOneLine(out, m.text, kFormText);
    out.push_back('\n');
  }
  AppendEnd(out, table.end);
  return out;
}

// This list must match the switch in ResourceFormText, whose default case parses every other
// accepted type as a message table.
bool HasResourceFormText(uint32_t type) {
  return type == RT_MENU || type == RT_DIALOG || type == RT_STRING || type == RT_ACCELERATOR ||
         type == RT_MESSAGETABLE;
}

std::optional<std::string> ResourceFormText(const CPeParser& parser, const ResourceTree& tree, size_t leaf) {
  // Indexes outside the tree and directory nodes give nothing before any bytes are read.
  if (leaf >= tree.nodes.size() || tree.nodes[leaf].kind != ResourceNode::kData) return std::nullopt;
  const uint32_t type = tree.TypeIdOf(leaf);
  if (!HasResourceFormText(type)) return std::nullopt;
  const std::span<const uint8_t> bytes = ResourceBytes(parser, tree.nodes[leaf].data);
  switch (type) {
    case RT_MENU:
      return MenuText(ParseMenu(bytes));
    case RT_DIALOG:
      return DialogText(ParseDialog(bytes));
    case RT_STRING: {
      // The block's number is its name, the level above the language.
      const ResourceNode& n = tree.nodes[leaf];
      // A string leaf at level 3 takes the id of its parent, the name level; any other leaf uses
      // its own id. A named block passes 0. Example: a language leaf under the name 7 parses block
      // 7.
      const ResourceId& id = n.level == 3 && n.parent >= 0 ? tree.nodes[static_cast<size_t>(n.parent)].id : n.id;
      return StringTableText(ParseStringTable(bytes, id.named ? 0 : id.id));
    }
    case RT_ACCELERATOR:
      return AcceleratorText(ParseAccelerators(bytes));
    default:
      return MessageTableText(ParseMessageTable(bytes));
  }
}
