/*
 * Turns UTF-16LE units and loose UTF-8 bytes into well-formed UTF-8. Utf16ToUtf8 reads units in
 * pairs of bytes, joins surrogate pairs, and encodes each code point with AppendUtf8. ValidUtf8
 * uses Utf8SequenceLength to copy each well-formed sequence and replace each bad byte with U+FFFD.
 */
#include "walk/Utf16Text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The byte count follows the range of the code point. For example, U+00E9 gives C3 A9. Callers
// here pass code points no higher than U+10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}


}  // namespace

// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  // s[i] itself is read unchecked, so i must be below s.size(). cont checks that each later byte
  // exists before testing it for the 10xxxxxx form.
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t c = b(0);
  const size_t left = s.size() - i;
  const auto cont = [&](size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  // Continuation bytes, C0 and C1 (always overlong) and F5 to FF cannot begin a sequence.
  return 0;
}

std::string Utf16ToUtf8(std::span<const uint8_t> bytes, bool stopAtNul) {
  std::string out;
  const size_t units = bytes.size() / 2;
  out.reserve(units);
  const auto unit = [&](size_t k) { return static_cast<uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  for (size_t k = 0; k < units; ++k) {
    const uint32_t u = unit(k);
    if (u == 0 && stopAtNul) break;
    // A high surrogate followed by a low one forms one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600, and the low unit is skipped. A high
    // surrogate in the last unit has no partner.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const uint32_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF)
      out.append(kReplacement);
    else
      AppendUtf8(out, u);
  }
  return out;
}

std::string ValidUtf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const size_t n = Utf8SequenceLength(raw, i);
    // Each bad byte is replaced alone, and reading resumes at the next byte. For example,
    // "\xE2\x82" gives two U+FFFD, since E2 lacks its third byte and 82 cannot begin a sequence.
    if (n == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(raw.substr(i, n));
      i += n;
    }
  }
  return out;
}
