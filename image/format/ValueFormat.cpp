// The value helpers: hexadecimal input and alignment (the texts are
// format/HexText.h's).
#include "format/PeParser.h"

uint32_t CPeParser::ParseHex(std::string_view text) {
  uint32_t result = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return 0;
    result = result * 16 + digit;
  }
  return result;
}

uint32_t CPeParser::AlignUp(uint32_t value, uint32_t alignment) {
  if (alignment == 0) return value;  // callers refuse a zero alignment before they get here
  if (value <= alignment) value = alignment;
  if (value % alignment == 0) return value;
  return (value / alignment + 1) * alignment;
}
