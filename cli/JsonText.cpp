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

void AppendControl(std::string& out, unsigned char c, JsonEscape escape) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  if (escape == JsonEscape::kShortLower) {
    const char* const shortForm = c == '\b'   ? "\\b"
                                  : c == '\t' ? "\\t"
                                  : c == '\n' ? "\\n"
                                  : c == '\f' ? "\\f"
                                  : c == '\r' ? "\\r"
                                              : nullptr;
    if (shortForm) {
      out += shortForm;
      return;
    }
  }
  const char* digits = escape == JsonEscape::kShortLower ? kLower : kUpper;
  out += "\\u00";
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 0xF]);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, JsonEscape escape) {
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20 || (c == 0x7F && escape == JsonEscape::kHexUpper)) {
      AppendControl(out, c, escape);
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const size_t n = Utf8SequenceLength(text, i)) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += escape == JsonEscape::kShortLower ? BrokenSequenceLength(text, i) : 1;
    }
  }
  out.push_back('"');
}
