// The decoded resource templates as the resource page's preview shows them:
// plain lines of text (not table text), one row per string, menu item,
// control, accelerator or message. Control characters within a text are
// written as \r, \n, \t (or \xNN) so that each row stays one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CPeParser;
struct AcceleratorTable;
struct Dialog;
struct Menu;
struct MessageTable;
struct ResourceTree;
struct StringTableBlock;

// "101 → Open the file": each string by its id.
std::string StringTableText(const StringTableBlock& block);
// The items indented by two blanks a level: "&File ▸" for a popup,
// "&Open\tCtrl+O → 100 [grayed]" for an item, "────" for a separator.
std::string MenuText(const Menu& menu);
// A header line (DIALOG or DIALOGEX, position and size, title, font, style),
// then one line per control: class, text, id, position and size, style.
std::string DialogText(const Dialog& dialog);
// "Ctrl+O → 100": each entry's keys and command.
std::string AcceleratorText(const AcceleratorTable& table);
// "0x40000001 → The text": each message by its id.
std::string MessageTableText(const MessageTable& table);

// Whether leaves of this resource type have a decoded text (RT_MENU,
// RT_DIALOG, RT_STRING, RT_ACCELERATOR, RT_MESSAGETABLE).
bool HasResourceFormText(uint32_t type);
// The decoded text of a data leaf of such a type; nothing for other types
// and for leaves that are not data entries. A template the data does not
// hold whole ends with a line saying so.
std::optional<std::string> ResourceFormText(const CPeParser& parser, const ResourceTree& tree, size_t leaf);
