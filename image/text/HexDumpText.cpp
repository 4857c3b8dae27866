// Hex dumps of a byte range of the image: rows of 16 bytes at offsets that are
// multiples of 16, each with its offset, the byte values and the characters.
#include <span>

#include "format/PeParser.h"

namespace {

// Bytes 0x20 to 0x7F stand for themselves, every other byte for ".".
constexpr char CharOf(uint8_t b) { return b >= 0x20 && b <= 0x7F ? static_cast<char>(b) : '.'; }

}  // namespace

std::string CPeParser::CharCell(uint8_t b) { return std::string(1, CharOf(b)); }

// The range is cut at the end of the mapping. Offsets past 4 GiB keep their
// high digits (Hex64 shows eight digits below that).
std::string CPeParser::HexDumpText(const uint8_t* p, uint64_t n) {
  std::string text;
  if (p == nullptr || n == 0) return text;
  const auto start = m_image.OffsetOf(p);
  if (!start) return text;
  const std::span<const uint8_t> range = m_image.Clip(*start, n);
  const uint64_t end = *start + range.size();

  text.reserve(static_cast<size_t>((end - (*start & ~uint64_t(15))) / 16 + 1) * 84);
  for (uint64_t r = *start & ~uint64_t(15); r < end; r += 16) {
    text += Hex64(r);
    text += ", ";
    for (uint64_t j = 0; j < 16; ++j) {
      const uint64_t o = r + j;
      if (o < *start) {
        text += j == 8 ? "     " : "   ";
      } else if (o < end) {
        if (j == 8) text += "- ";
        text += Hex8(range[static_cast<size_t>(o - *start)]);
        text += ' ';
      }
    }
    text += ',';
    for (uint64_t j = 0; j < 16; ++j) {
      const uint64_t o = r + j;
      if (o < *start) {
        text += ' ';
      } else if (o < end) {
        const uint8_t b = range[static_cast<size_t>(o - *start)];
        const char c = CharOf(b);
        if (c == ',' || c == '|' || c == '\\') text += '\\';  // kept whole in its cell
        text += c;
      }
    }
    text += '|';
  }
  return text;
}
