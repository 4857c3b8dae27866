// The value helpers: fixed upper-case hexadecimal texts, hexadecimal input,
// alignment.
#include "format/PeParser.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

// Written out rather than through printf: the renderers format millions of these.
char* CPeParser::PutHex(char* out, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 15];
  return out + digits;
}

char* CPeParser::PutHex64(char* out, uint64_t value) {
  for (int shift = 60; shift >= 32; shift -= 4)
    if ((value >> shift) != 0) *out++ = kDigits[(value >> shift) & 15];
  return PutHex(out, value, 8);
}

std::string CPeParser::Hex32(uint32_t value) {
  std::string s(8, '0');
  PutHex(s.data(), value, 8);
  return s;
}

std::string CPeParser::Hex8(uint8_t value) { return {kDigits[value >> 4], kDigits[value & 15]}; }

std::string CPeParser::Hex64(uint32_t low, uint32_t high) {
  char buf[16];
  return std::string(buf, PutHex64(buf, uint64_t(high) << 32 | low));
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
