/*
 * Builds a second HexDumpRows over the first `shown` bytes with the same start, so the addresses
 * match the full dump. It then joins each row's three cells into one line, reserving 80 characters
 * per line up front.
 */
#include "text/HexDumpLines.h"

#include <algorithm>

HexDumpLines HexDumpLinesOf(const HexDumpRows& rows, uint64_t maxBytes) {
  HexDumpLines out;
  out.total = rows.Bytes().size();
  out.shown = std::min<uint64_t>(out.total, maxBytes);
  const HexDumpRows shown(rows.Bytes().first(static_cast<size_t>(out.shown)), rows.Start());
  out.text.reserve(static_cast<size_t>(shown.Count()) * 80);
  for (uint64_t r = 0; r < shown.Count(); ++r) {
    const std::array<std::string, 3> cells = shown.Cells(r);
    out.text += cells[0];
    out.text += "  ";
    out.text += cells[1];
    out.text += "  ";
    out.text += cells[2];
    out.text += '\n';
  }
  return out;
}
