// What a user types to go to a place or to find bytes, and a search for a
// byte string through a large buffer a slice at a time, so that a window can
// search a file of gigabytes and stay responsive between slices. A search
// never reads outside the bytes it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// A hexadecimal number of at most 16 digits, with an optional "0x" or "0X"
// and blanks anywhere ("0x 1000", " 4 00 "); nothing for anything else or
// for no digits.
std::optional<uint64_t> ParseHexNumber(std::string_view text);

// Bytes typed in hexadecimal, two digits each, blanks anywhere ("4D 5A 90",
// "4d5a90"); nothing for an odd number of digits, other characters or no digits.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

// Text typed (UTF-8) as UTF-16LE code units; nothing when it is not UTF-8
// or empty.
std::optional<std::vector<uint8_t>> Utf16LeBytes(std::string_view utf8);

class ByteSearch {
 public:
  enum class Direction { kForward, kBackward };
  enum class State { kRunning, kFound, kNotFound };

  // Forward: the first match that starts at or after `from`; backward: the
  // last that starts before `from`. The bytes are not copied: they must
  // outlive the search. An empty pattern finds nothing.
  ByteSearch(std::span<const uint8_t> bytes, std::vector<uint8_t> pattern, uint64_t from, Direction direction);

  // Ranges [begin, end) of the bytes known to be zeros (the holes of a
  // sparse file), in order and apart: a match whose first-sought byte is not
  // zero cannot lie there, so those places are passed over without reading
  // them. The ranges are not copied: they must outlive the search.
  void SkipZeros(std::span<const std::pair<uint64_t, uint64_t>> zeros) { m_zeros = zeros; }

  // Looks at up to `positions` more starting places (at least one); the
  // state after. A match that crosses from one slice into the next is found.
  State Step(uint64_t positions);
  State GetState() const { return m_state; }
  // Where the match starts, once found.
  uint64_t Found() const { return m_found; }
  uint64_t PatternSize() const { return m_pattern.size(); }
  // The starting places looked at so far and in all.
  uint64_t Done() const { return m_done; }
  uint64_t Total() const { return m_total; }

 private:
  State StepForward(uint64_t positions);
  State StepBackward(uint64_t positions);

  std::span<const uint8_t> m_bytes;
  std::vector<uint8_t> m_pattern;
  Direction m_direction;
  State m_state = State::kRunning;
  // Forward: the next place to look at; backward: one past it.
  uint64_t m_next = 0;
  // Forward: one past the last place a match can start; backward: the first.
  uint64_t m_limit = 0;
  size_t m_anchor = 0;  // the index of the byte found first (by memchr)
  std::span<const std::pair<uint64_t, uint64_t>> m_zeros;
  // The first range of m_zeros that ends after `at`, or the end.
  std::span<const std::pair<uint64_t, uint64_t>>::iterator ZerosAfter(uint64_t at) const;
  // Scans the places [begin, end) for a match, the first (forward) or the
  // last (backward); true when found (m_found).
  bool ScanForward(uint64_t begin, uint64_t end);
  bool ScanBackward(uint64_t begin, uint64_t end);
  uint64_t m_found = 0;
  uint64_t m_done = 0;
  uint64_t m_total = 0;
};
