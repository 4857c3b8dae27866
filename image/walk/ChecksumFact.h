// The optional header's CheckSum beside the checksum of the file as it
// stands: whether they match, differ, or the field is zero (not set, as most
// programs leave it; the system loader checks it only for drivers and a few
// system files).
#pragma once

#include <cstdint>
#include <optional>

#include "format/PeParser.h"

struct ChecksumFact {
  enum State : uint8_t {
    kAbsent,   // no PE optional header, or its CheckSum field is not in the file
    kZero,     // the stored value is 0
    kMatches,  // the stored value is the computed one
    kDiffers,  // a stored value that is not the computed one
  };
  State state = kAbsent;
  uint32_t stored = 0;
  uint32_t computed = 0;    // of the whole file, the field read as zero (also for kZero)
  uint64_t fieldOffset = 0;  // file offset of the CheckSum field
};

// Where the CheckSum field lies, when the file holds it.
std::optional<uint64_t> ChecksumFieldOffset(const CPeParser& parser);

// The computed checksum comes from `computed` (a pass over the file) when
// given, else from the bytes in memory.
ChecksumFact ReadChecksumFact(const CPeParser& parser, std::optional<uint32_t> computed = std::nullopt);

// "matches", "differs", "zero" or "" (absent).
const char* ChecksumStateName(ChecksumFact::State state);
