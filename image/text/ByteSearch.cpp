#include "text/ByteSearch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text without its blanks and without a leading "0x".
std::string_view::size_type SkipPrefix(std::string_view text) {
  std::string_view::size_type i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) return i + 2;
  return 0;
}

// Reads one code point of UTF-8 at text[i]; advances i. -1 when malformed.
int32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto b0 = static_cast<uint8_t>(text[i++]);
  if (b0 < 0x80) return b0;
  int more = 0;
  int32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) more = 1, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0) more = 2, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0) more = 3, cp = b0 & 0x07;
  else return -1;
  for (int k = 0; k < more; ++k) {
    if (i >= text.size()) return -1;
    const auto b = static_cast<uint8_t>(text[i++]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr int32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

}  // namespace

std::optional<uint64_t> ParseHexNumber(std::string_view text) {
  uint64_t value = 0;
  int digits = 0;
  for (auto i = SkipPrefix(text); i < text.size(); ++i) {
    if (IsBlank(text[i])) continue;
    const int d = HexDigit(text[i]);
    if (d < 0 || ++digits > 16) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(d);
  }
  if (digits == 0) return std::nullopt;
  return value;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (IsBlank(c)) {
      if (high >= 0) return std::nullopt;  // a blank splits a byte's two digits
      continue;
    }
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> Utf16LeBytes(std::string_view utf8) {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  };
  for (size_t i = 0; i < utf8.size();) {
    const int32_t cp = NextCodePoint(utf8, i);
    if (cp < 0) return std::nullopt;
    if (cp < 0x10000) {
      put(static_cast<uint32_t>(cp));
    } else {
      const auto v = static_cast<uint32_t>(cp - 0x10000);
      put(0xD800 + (v >> 10));
      put(0xDC00 + (v & 0x3FF));
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

ByteSearch::ByteSearch(std::span<const uint8_t> bytes, std::vector<uint8_t> pattern, uint64_t from,
                       Direction direction)
    : m_bytes(bytes), m_pattern(std::move(pattern)), m_direction(direction) {
  const uint64_t size = m_bytes.size();
  const uint64_t n = m_pattern.size();
  if (n == 0 || n > size) {
    m_state = State::kNotFound;
    return;
  }
  const uint64_t starts = size - n + 1;  // places a match can start: [0, starts)
  if (direction == Direction::kForward) {
    m_next = std::min(from, starts);
    m_limit = starts;
    m_total = m_limit - m_next;
  } else {
    m_next = std::min(from, starts);
    m_limit = 0;
    m_total = m_next;
  }
  if (m_total == 0) m_state = State::kNotFound;
}

ByteSearch::State ByteSearch::Step(uint64_t positions) {
  if (m_state != State::kRunning) return m_state;
  positions = std::max<uint64_t>(positions, 1);
  return m_direction == Direction::kForward ? StepForward(positions) : StepBackward(positions);
}

ByteSearch::State ByteSearch::StepForward(uint64_t positions) {
  const uint64_t n = m_pattern.size();
  const uint64_t count = std::min(positions, m_limit - m_next);
  // The slice holds the places [m_next, m_next + count) and the bytes a match
  // starting at the last of them needs; m_limit + n - 1 is the size.
  const uint8_t* slice = m_bytes.data() + m_next;
  const auto* hit = static_cast<const uint8_t*>(memmem(slice, count + n - 1, m_pattern.data(), n));
  if (hit != nullptr) {
    m_found = m_next + static_cast<uint64_t>(hit - slice);
    m_done += m_found - m_next + 1;
    return m_state = State::kFound;
  }
  m_next += count;
  m_done += count;
  if (m_next >= m_limit) m_state = State::kNotFound;
  return m_state;
}

ByteSearch::State ByteSearch::StepBackward(uint64_t positions) {
  const uint64_t n = m_pattern.size();
  const uint64_t count = std::min(positions, m_next - m_limit);
  const uint64_t first = m_next - count;  // places [first, m_next)
  const uint8_t* begin = m_bytes.data() + first;
  const uint8_t* end = m_bytes.data() + m_next + n - 1;
  // Searched from the end: the pattern reversed over the bytes reversed.
  using Back = std::reverse_iterator<const uint8_t*>;
  const std::boyer_moore_horspool_searcher searcher(m_pattern.rbegin(), m_pattern.rend());
  const Back it = std::search(Back(end), Back(begin), searcher);
  if (it != Back(begin)) {
    // it points at the match's last byte.
    const uint8_t* last = &*it;
    m_found = static_cast<uint64_t>(last - m_bytes.data()) + 1 - n;
    m_done += m_next - m_found;
    return m_state = State::kFound;
  }
  m_next = first;
  m_done += count;
  if (m_next <= m_limit) m_state = State::kNotFound;
  return m_state;
}
