// Cells written to a terminal or a pipe: a control character from a hostile
// file must neither steer the terminal nor break the TAB-separated lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text with each control character (below 0x20, and 0x7F) written as
// \xNN, each C1 control encoded in UTF-8 (U+0080 to U+009F, which a
// terminal may take as ESC sequences) written as \u00NN, and the line and
// paragraph separators (which a reader may take as line breaks) as \u2028
// and \u2029.
std::string TerminalSafe(std::string_view text);

// Cells joined by TABs, each made terminal-safe.
std::string TabLine(const std::vector<std::string>& cells);

// The cells of a hex dump row joined by TABs: terminal-safe too, but each
// character cell one character a byte, so DEL (0x7F) stands as itself (a
// terminal does not act on it); the spelling of controls is for names.
std::string DumpRowLine(const std::vector<std::string>& cells);
