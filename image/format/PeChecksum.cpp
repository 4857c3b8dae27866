// The PE checksum's summing routine.
#include "format/PeChecksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The sum of the little-endian words of [p, p + n), n even, unfolded. Four
// words at a time in two registers of two 32-bit lanes each, which the
// compiler widens further; a lane takes at most 32,768 words before it is
// emptied, so it never wraps.
uint64_t SumWords(const uint8_t* p, size_t n) {
  uint64_t total = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLanes = 0x0000FFFF0000FFFFull;
    while (n >= 8) {
      const size_t steps = std::min<size_t>(n / 8, 32768);
      uint64_t even = 0;
      uint64_t odd = 0;
      for (size_t i = 0; i < steps; ++i) {
        uint64_t v;
        std::memcpy(&v, p + 8 * i, sizeof v);
        even += v & kLanes;
        odd += (v >> 16) & kLanes;
      }
      total += (even & 0xFFFFFFFF) + (even >> 32) + (odd & 0xFFFFFFFF) + (odd >> 32);
      p += 8 * steps;
      n -= 8 * steps;
    }
  }
  for (; n >= 2; n -= 2, p += 2) total += uint32_t(p[0]) | uint32_t(p[1]) << 8;
  return total;
}

// Folds a sum below 2^17, keeping it the same modulo 0xFFFF and non-zero
// when it was: the end-around carry of a one's complement sum.
uint64_t Fold(uint64_t sum) {
  while (sum >> 17) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace

uint64_t PeChecksumAdd(uint64_t sum, const uint8_t* p, size_t n) {
  sum += SumWords(p, n - n % 2);
  if (n % 2 != 0) sum += p[n - 1];  // the last byte of the file, padded with a zero
  return Fold(sum);
}

uint32_t PeChecksumFinish(uint64_t sum, uint64_t fileSize) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + fileSize);
}

void PeChecksumSink::Add(uint64_t at, const uint8_t* p, size_t n) {
  if (n == 0) return;
  // A piece that begins at an odd offset begins with the high byte of a word.
  if (at % 2 != 0) {
    m_sum += uint64_t{p[0]} << 8;
    ++p;
    --n;
  }
  m_sum = PeChecksumAdd(m_sum, p, n);
}

void PeChecksumSink::Take(uint64_t at, std::span<const uint8_t> bytes) {
  const uint64_t end = at + bytes.size();
  if (m_field >= end || m_field + 4 <= at) {
    Add(at, bytes.data(), bytes.size());
    return;
  }
  // The field's bytes in this piece count as zeros: add what lies around them.
  const uint64_t from = std::max(m_field, at);
  const uint64_t to = std::min(m_field + 4, end);
  Add(at, bytes.data(), static_cast<size_t>(from - at));
  Add(to, bytes.data() + (to - at), static_cast<size_t>(end - to));
}

uint32_t PeChecksumOf(const ImageBytes& bytes, uint64_t checksumFieldOffset) {
  PeChecksumSink sink(checksumFieldOffset);
  sink.Take(0, std::span<const uint8_t>(bytes.data(), static_cast<size_t>(bytes.size())));
  return sink.Result(bytes.size());
}
