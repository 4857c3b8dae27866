// Text from a file shown in a window: names read from an image may hold
// control characters, which a view must show rather than act on or hide.
// Each C0 control (below U+0020) and DEL is written as \xNN, each C1 control
// (U+0080 to U+009F; U+009B is a CSI) as \u00NN, the line and paragraph
// separators as \u2028 and \u2029: the same spelling the
// command-line tools use on a terminal, so a name reads the same in the
// window, in a copied row and in a dump, and every font can draw it.
#pragma once

#include <QString>

#include <string_view>

// The UTF-8 text as a QString with its controls spelled out; with
// keepNewlines, '\n' stays a line break (for fields that hold several lines).
QString VisibleText(std::string_view utf8, bool keepNewlines = false);

// The characters of a hex dump as a window draws them: one character per
// byte, each as itself (a dump shows bytes 0x20 to 0x7F so, the others as
// "."), nothing spelled out. DEL, which fonts draw as nothing (the row would
// lose a column), is drawn as U+2302 "⌂", the glyph the PC's own code
// page gives byte 0x7F, in the same single cell.
QString DumpCharsText(std::string_view chars);

// The glyph that stands for DEL in a dump's character column.
inline constexpr char16_t kDumpDelGlyph = u'\u2302';
