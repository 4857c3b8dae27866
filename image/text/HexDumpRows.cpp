/*
 * Lays bytes out in 16-byte rows counted from FirstRow(), either as three cells or as one
 * comma-separated row text. Places before the first byte are padded with blanks so columns line
 * up; places past the last byte are left out.
 */
#include "text/HexDumpRows.h"

#include "format/PeParser.h"

uint64_t HexDumpRows::Count() const {
  if (m_bytes.empty()) return 0;
  const uint64_t end = m_start + m_bytes.size();
  // Rounds up to whole rows: from FirstRow() 0x10 to an end of 0x25 gives 2 rows.
  return (end - FirstRow() + 15) / 16;
}

void HexDumpRows::AppendBytes(uint64_t r, std::string& out) const {
  const uint64_t row = FirstRow() + r * 16, end = m_start + m_bytes.size();
  out += ' ';
  for (uint64_t j = 0; j < 16; ++j) {
    const uint64_t o = row + j;
    if (o < m_start) {
      // At place 8, five blanks stand for the "- " separator, the two digits and the trailing
      // space.
      out += j == 8 ? "     " : "   ";
    } else if (o < end) {
      if (j == 8) out += "- ";
      char hex[2];
      CPeParser::PutHex(hex, m_bytes[static_cast<size_t>(o - m_start)], 2);
      out.append(hex, 2);
      out += ' ';
    }
  }
}

void HexDumpRows::AppendChars(uint64_t r, bool escaped, std::string& out) const {
  const uint64_t row = FirstRow() + r * 16, end = m_start + m_bytes.size();
  for (uint64_t j = 0; j < 16; ++j) {
    const uint64_t o = row + j;
    if (o < m_start) {
      out += ' ';
    } else if (o < end) {
      const char c = CharOf(m_bytes[static_cast<size_t>(o - m_start)]);
      if (escaped && (c == ',' || c == '|' || c == '\\')) out += '\\';  // kept whole in its cell
      out += c;
    }
  }
}

void HexDumpRows::AppendRowText(uint64_t r, std::string& out) const {
  out += CPeParser::Hex64(FirstRow() + r * 16);
  out += ',';
  AppendBytes(r, out);
  out += ',';
  AppendChars(r, true, out);
}

std::array<std::string, 3> HexDumpRows::Cells(uint64_t r) const {
  std::array<std::string, 3> cells;
  if (r >= Count()) return cells;
  cells[0] = CPeParser::Hex64(FirstRow() + r * 16);
  cells[1].reserve(52);
  AppendBytes(r, cells[1]);
  cells[2].reserve(16);
  // Left unescaped here, because each cell is its own string.
  AppendChars(r, false, cells[2]);
  return cells;
}
