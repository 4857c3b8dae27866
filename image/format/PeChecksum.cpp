// The PE checksum's summing routine.
#include "format/PeChecksum.h"

uint64_t PeChecksumAdd(uint64_t sum, const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i + 1 < n) {
    // Folding every 64 Ki words keeps the sum far from overflowing.
    const size_t end = (n - i) / 2 > 65536 ? i + 2 * 65536 : n - (n - i) % 2;
    for (; i < end; i += 2) sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (i < n) sum += p[i];  // the last byte of the file, padded with a zero
  return (sum & 0xFFFF) + (sum >> 16);
}

uint32_t PeChecksumFinish(uint64_t sum, uint64_t fileSize) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + fileSize);
}

uint32_t PeChecksumOf(const ImageBytes& bytes, uint64_t checksumFieldOffset) {
  const uint8_t* p = bytes.data();
  const uint64_t size = bytes.size();
  // Three pieces, each beginning at an even offset: up to the word that holds
  // the field's first byte, the words that hold the field (copied, with the
  // field zeroed), and the rest.
  const uint64_t from = checksumFieldOffset < size ? checksumFieldOffset & ~uint64_t{1} : size;
  const uint64_t fieldEnd = checksumFieldOffset < size && size - checksumFieldOffset > 4 ? checksumFieldOffset + 4 : size;
  const uint64_t to = fieldEnd + (fieldEnd % 2) < size ? fieldEnd + (fieldEnd % 2) : size;
  uint64_t sum = PeChecksumAdd(0, p, static_cast<size_t>(from));
  uint8_t words[6] = {};
  for (uint64_t k = from; k < to; ++k) {
    const bool inField = k >= checksumFieldOffset && k < fieldEnd;
    words[k - from] = inField ? 0 : p[k];
  }
  sum = PeChecksumAdd(sum, words, static_cast<size_t>(to - from));
  sum = PeChecksumAdd(sum, p + to, static_cast<size_t>(size - to));
  return PeChecksumFinish(sum, size);
}
