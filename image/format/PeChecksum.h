// The PE checksum: the 16-bit one's complement sum of the file's little-endian
// words (the CheckSum field read as zero, an odd last byte padded with a
// zero), plus the length of the file. One summing routine, shared by the
// insertion (which writes it) and the checksum fact (which compares it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/ImageBytes.h"

// Adds the words of [p, p + n) to a running sum. The bytes must begin at an
// even file offset; only the last piece of a file may have an odd length.
// The result stays below 2^17 when `sum` does, so it never wraps.
uint64_t PeChecksumAdd(uint64_t sum, const uint8_t* p, size_t n);

// Folds the running sum to 16 bits and adds the file's length.
uint32_t PeChecksumFinish(uint64_t sum, uint64_t fileSize);

// The checksum of the whole of `bytes`, with the four bytes at
// `checksumFieldOffset` read as zero (when they are in the file).
uint32_t PeChecksumOf(const ImageBytes& bytes, uint64_t checksumFieldOffset);
