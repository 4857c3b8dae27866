// Hex dumps of a byte range of the image: rows of 16 bytes at offsets that are
// multiples of 16, each with its offset, the byte values and the characters.
#include <span>

#include "format/PeParser.h"
#include "text/HexDumpRows.h"

std::string CPeParser::CharCell(uint8_t b) { return std::string(1, HexDumpRows::CharOf(b)); }

// The range is cut at the end of the mapping. Offsets past 4 GiB keep their
// high digits (Hex64 shows eight digits below that).
std::string CPeParser::HexDumpText(const uint8_t* p, uint64_t n) const {
  std::string text;
  if (p == nullptr || n == 0) return text;
  const auto start = m_image.OffsetOf(p);
  if (!start) return text;
  const std::span<const uint8_t> range = m_image.Clip(*start, n);
  const HexDumpRows rows(range, *start);
  text.reserve(static_cast<size_t>(rows.Count()) * 84);
  for (uint64_t r = 0; r < rows.Count(); ++r) {
    rows.AppendRowText(r, text);
    text += '|';
  }
  return text;
}
