// Cells written to a terminal or a pipe: a control character from a hostile
// file must neither steer the terminal nor break the TAB-separated lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text with each control character (below 0x20, and 0x7F) written as
// \xNN, and each C1 control encoded in UTF-8 (U+0080 to U+009F, which a
// terminal may take as ESC sequences) written as \u00NN.
std::string TerminalSafe(std::string_view text);

// Cells joined by TABs, each made terminal-safe.
std::string TabLine(const std::vector<std::string>& cells);
