// Every hexadecimal text of the program, in one place: the fixed upper-case
// digits of the pages ("%08X", "%02X"), the wide form of 64-bit values (at
// least eight digits), values with "0x" in messages, the digits of byte
// strings (digests, hashes) and the lower-case values of the JSON. Written
// out rather than through printf: the renderers format millions of these.
// It knows nothing of PE, so the hex view of platform/ uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace hex {

inline constexpr char kUpperDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerDigits[] = "0123456789abcdef";

// Exactly `digits` upper-case digits of value (the low ones); returns the end.
inline char* Put(char* out, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kUpperDigits[value & 15];
  return out + digits;
}

// The wide form: the digits of the high half without its leading zeros,
// then eight digits of the low half (at most 16 in all); returns the end.
inline char* PutWide(char* out, uint64_t value) {
  for (int shift = 60; shift >= 32; shift -= 4)
    if ((value >> shift) != 0) *out++ = kUpperDigits[(value >> shift) & 15];
  return Put(out, value, 8);
}

// "%0*X": exactly `digits` upper-case digits.
inline std::string Fixed(uint64_t value, int digits) {
  std::string s(static_cast<size_t>(digits), '0');
  Put(s.data(), value, digits);
  return s;
}

// The wide form as text ("00001000", "140001000").
inline std::string Wide(uint64_t value) {
  char buf[16];
  return std::string(buf, PutWide(buf, value));
}

// "0x" and the wide form: values named in messages ("0x00400000").
inline std::string Prefixed(uint64_t value) { return "0x" + Wide(value); }

enum class Case { kUpper, kLower };

// Two digits a byte, in order: digests, hashes, signed digests.
inline std::string Bytes(std::span<const uint8_t> bytes, Case letters = Case::kUpper) {
  const char* digits = letters == Case::kUpper ? kUpperDigits : kLowerDigits;
  std::string s(2 * bytes.size(), '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    s[2 * i] = digits[bytes[i] >> 4];
    s[2 * i + 1] = digits[bytes[i] & 15];
  }
  return s;
}

// The lower-case digits of value without leading zeros ("0" for 0), written
// so that they end at `end`; returns where they begin.
inline char* PutLowerBefore(char* end, uint64_t value) {
  do {
    *--end = kLowerDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  return end;
}

}  // namespace hex
