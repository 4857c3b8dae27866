#include "text/ByteSearch.h"

#include <algorithm>
#include <cstring>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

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

// The byte of a pattern the search looks for first: the one least likely to
// fill long runs of a file (zeros, 0xFF, blanks and padding are common).
size_t AnchorOf(const std::vector<uint8_t>& pattern) {
  auto commonness = [](uint8_t b) {
    switch (b) {
      case 0x00: return 4;
      case 0xFF: return 3;
      case 0x20: case 0xCC: case 0x90: return 2;
      default: return b < 0x10 ? 1 : 0;
    }
  };
  size_t best = 0;
  for (size_t i = 1; i < pattern.size(); ++i)
    if (commonness(pattern[i]) < commonness(pattern[best])) best = i;
  return best;
}

// Asks the system to map the pages of [p, p + n) before they are read: one
// call instead of a fault per page, which is most of the cost of a first
// pass over a large file (its holes above all). Only a hint: an old system,
// memory that is not a mapping or a file that shrank make it fail, and the
// reads that follow behave as they would have.
void WillRead(const uint8_t* p, size_t n) {
#ifdef MADV_POPULATE_READ
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + n;
  if (n >= page) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
#else
  (void)p;
  (void)n;
#endif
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
  m_anchor = AnchorOf(m_pattern);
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

std::span<const std::pair<uint64_t, uint64_t>>::iterator ByteSearch::ZerosAfter(uint64_t at) const {
  return std::partition_point(m_zeros.begin(), m_zeros.end(),
                              [at](const std::pair<uint64_t, uint64_t>& r) { return r.second <= at; });
}

bool ByteSearch::ScanForward(uint64_t begin, uint64_t end) {
  // The anchor byte of a match starting at [begin, end) lies in
  // [begin + k, end + k): memchr finds its candidates, memcmp checks them;
  // nothing past m_limit - 1 + n (the size) is read.
  const uint64_t n = m_pattern.size();
  const uint8_t* data = m_bytes.data();
  const uint8_t* p = data + begin + m_anchor;
  const uint8_t* const stop = data + end + m_anchor;
  const uint8_t a = m_pattern[m_anchor];
  WillRead(p, static_cast<size_t>(stop - p));
  while (p < stop) {
    const auto* hit = static_cast<const uint8_t*>(std::memchr(p, a, static_cast<size_t>(stop - p)));
    if (hit == nullptr) return false;
    const uint8_t* at = hit - m_anchor;
    if (std::memcmp(at, m_pattern.data(), n) == 0) {
      m_found = static_cast<uint64_t>(at - data);
      return true;
    }
    p = hit + 1;
  }
  return false;
}

bool ByteSearch::ScanBackward(uint64_t begin, uint64_t end) {
  const uint64_t n = m_pattern.size();
  const uint8_t* data = m_bytes.data();
  const uint8_t* const first = data + begin + m_anchor;
  const uint8_t* stop = data + end + m_anchor;
  const uint8_t a = m_pattern[m_anchor];
  WillRead(first, static_cast<size_t>(stop - first));
  while (stop > first) {
    const auto* hit = static_cast<const uint8_t*>(memrchr(first, a, static_cast<size_t>(stop - first)));
    if (hit == nullptr) return false;
    const uint8_t* at = hit - m_anchor;
    if (std::memcmp(at, m_pattern.data(), n) == 0) {
      m_found = static_cast<uint64_t>(at - data);
      return true;
    }
    stop = hit;
  }
  return false;
}

ByteSearch::State ByteSearch::StepForward(uint64_t positions) {
  const uint64_t stop = m_next + std::min(positions, m_limit - m_next);
  const bool skip = m_pattern[m_anchor] != 0 && !m_zeros.empty();
  // Places [at, stop), a run of places at a time: those whose anchor byte
  // lies in a range of zeros are passed over unread.
  for (uint64_t at = m_next; at < stop;) {
    uint64_t end = stop;
    if (skip) {
      const uint64_t anchor = at + m_anchor;
      const auto r = ZerosAfter(anchor);
      if (r != m_zeros.end() && r->first <= anchor) {
        at = std::min(stop, r->second - m_anchor);  // r->second > anchor: on
        continue;
      }
      if (r != m_zeros.end()) end = std::min(stop, r->first - m_anchor);  // r->first > anchor
    }
    if (ScanForward(at, end)) {
      m_done += m_found - m_next + 1;
      return m_state = State::kFound;
    }
    at = end;
  }
  m_done += stop - m_next;
  m_next = stop;
  if (m_next >= m_limit) m_state = State::kNotFound;
  return m_state;
}

ByteSearch::State ByteSearch::StepBackward(uint64_t positions) {
  const uint64_t first = m_next - std::min(positions, m_next - m_limit);  // places [first, m_next), the last first
  const bool skip = m_pattern[m_anchor] != 0 && !m_zeros.empty();
  for (uint64_t end = m_next; end > first;) {
    uint64_t begin = first;
    if (skip) {
      const uint64_t anchor = end - 1 + m_anchor;  // the anchor of the last place left
      const auto r = ZerosAfter(anchor);
      if (r != m_zeros.end() && r->first <= anchor) {
        // Places whose anchor lies before the range remain.
        end = r->first > first + m_anchor ? r->first - m_anchor : first;
        continue;
      }
      if (r != m_zeros.begin()) {
        const uint64_t after = std::prev(r)->second;  // <= anchor
        begin = after > first + m_anchor ? after - m_anchor : first;
      }
    }
    if (ScanBackward(begin, end)) {
      m_done += m_next - m_found;
      return m_state = State::kFound;
    }
    end = begin;
  }
  m_done += m_next - first;
  m_next = first;
  if (m_next <= m_limit) m_state = State::kNotFound;
  return m_state;
}
