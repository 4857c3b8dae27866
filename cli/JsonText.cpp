#include "JsonText.h"

#include <cstdint>

#include "walk/Utf16Text.h"

namespace {

// How many bytes from i form the broken beginning of a UTF-8 sequence that
// Utf8SequenceLength refused: the lead byte and the continuation bytes that
// may follow it, up to the first that may not.
size_t BrokenSequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<uint8_t>(s[i]);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  size_t k = 1;
  for (; k < length && i + k < s.size(); ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if (b < low || b > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return k;
}

// Printable ASCII but the quote and the backslash.
bool IsPlain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// A character below U+10000 as \uXXXX (or, in the short spelling, one of
// the five short escapes).
void AppendEscaped(std::string& out, uint32_t cp, JsonEscape escape) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  if (escape == JsonEscape::kShortLower) {
    const char* const shortForm = cp == '\b'   ? "\\b"
                                  : cp == '\t' ? "\\t"
                                  : cp == '\n' ? "\\n"
                                  : cp == '\f' ? "\\f"
                                  : cp == '\r' ? "\\r"
                                               : nullptr;
    if (shortForm) {
      out += shortForm;
      return;
    }
  }
  const char* digits = escape == JsonEscape::kShortLower ? kLower : kUpper;
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(cp >> shift) & 0xF]);
}

// The character of a well-formed sequence of n bytes at s[i] when it is one
// that is escaped although it is valid UTF-8: a C1 control (U+0080 to U+009F,
// U+0085 being a line break) or the line and paragraph separators U+2028 and
// U+2029. 0 for every other character.
uint32_t EscapedMultiByte(std::string_view s, size_t i, size_t n) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  if (n == 2 && b(0) == 0xC2 && b(1) <= 0x9F) return b(1);
  if (n == 3 && b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0xA8 || b(2) == 0xA9)) return 0x2000u | (b(2) & 0x3Fu);
  return 0;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, JsonEscape escape) {
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    // A run of characters that stand as they are goes in as one piece.
    size_t plain = i;
    while (plain < text.size() && IsPlain(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain != i) {
      out.append(text.data() + i, plain - i);
      i = plain;
      if (i == text.size()) break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscaped(out, c, escape);
      ++i;
    } else if (const size_t n = Utf8SequenceLength(text, i)) {
      if (const uint32_t cp = EscapedMultiByte(text, i, n))
        AppendEscaped(out, cp, escape);
      else
        out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += escape == JsonEscape::kShortLower ? BrokenSequenceLength(text, i) : 1;
    }
  }
  out.push_back('"');
}
