// The PE checksum: the 16-bit one's complement sum of the file's little-endian
// words (the CheckSum field read as zero, an odd last byte padded with a
// zero), plus the length of the file. One summing routine, shared by the
// insertion (which writes it), the checksum fact (which compares it) and the
// one pass over a file's bytes (a sink of it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "FilePass.h"
#include "format/ImageBytes.h"

// Adds the words of [p, p + n) to a running sum. The bytes must begin at an
// even file offset; only the last piece of a file may have an odd length.
// The result stays below 2^17 when `sum` does, so it never wraps.
uint64_t PeChecksumAdd(uint64_t sum, const uint8_t* p, size_t n);

// Folds the running sum to 16 bits and adds the file's length.
uint32_t PeChecksumFinish(uint64_t sum, uint64_t fileSize);

// The checksum of the file whose bytes it takes, in pieces of any length,
// with the four bytes at `fieldOffset` read as zero (those that are in the file).
class PeChecksumSink final : public ByteSink {
 public:
  explicit PeChecksumSink(uint64_t fieldOffset) : m_field(fieldOffset) {}
  void Take(uint64_t at, std::span<const uint8_t> bytes) override;
  void TakeZeros(uint64_t, uint64_t) override {}  // zeros add nothing
  uint32_t Result(uint64_t fileSize) const { return PeChecksumFinish(m_sum, fileSize); }

 private:
  void Add(uint64_t at, const uint8_t* p, size_t n);
  uint64_t m_field;
  uint64_t m_sum = 0;
};

// The checksum of the whole of `bytes`, with the four bytes at
// `checksumFieldOffset` read as zero (when they are in the file).
uint32_t PeChecksumOf(const ImageBytes& bytes, uint64_t checksumFieldOffset);
