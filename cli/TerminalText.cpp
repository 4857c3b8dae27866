/*
 * Makes text fit for a terminal by passing each cell through OneLine, which keeps DEL only for hex
 * dump rows.
 */
#include "TerminalText.h"

#include "format/OneLineText.h"

namespace {

std::string Safe(std::string_view text, bool keepDel) { return OneLine(text, {.keepDel = keepDel}); }

// Each cell is made safe before it is joined, so a TAB inside a cell cannot pass for a separator.
std::string Joined(const std::vector<std::string>& cells, bool keepDel) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line.push_back('\t');
    line += Safe(cells[i], keepDel);
  }
  return line;
}

}  // namespace

std::string TerminalSafe(std::string_view text) { return Safe(text, false); }

std::string TabLine(const std::vector<std::string>& cells) { return Joined(cells, false); }

std::string DumpRowLine(const std::vector<std::string>& cells) { return Joined(cells, true); }
