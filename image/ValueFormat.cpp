// The value helpers: fixed upper-case hexadecimal texts, hexadecimal input,
// alignment.
#include "PeParser.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

// Written out rather than through printf: the renderers format millions of these.
std::string CPeParser::Hex32(uint32_t value) {
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = kDigits[value & 15];
  return s;
}

std::string CPeParser::Hex8(uint8_t value) { return {kDigits[value >> 4], kDigits[value & 15]}; }

std::string CPeParser::Hex64(uint32_t low, uint32_t high) {
  if (high == 0) return Hex32(low);
  std::string s = Hex32(high);
  s.erase(0, s.find_first_not_of('0'));
  return s + Hex32(low);
}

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
