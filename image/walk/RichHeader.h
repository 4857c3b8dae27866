// The Rich header: the linker's record of the tools that built the image,
// between the DOS stub and the PE header. "DanS", three zero words, then
// pairs of (product id << 16 | build, count), all XORed with a key; then
// "Rich" and the key in clear. The key is a checksum of the DOS header (its
// e_lfanew read as zero) and of the entries, which the walk recomputes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "format/PeParser.h"

struct RichEntry {
  uint16_t productId = 0;
  uint16_t build = 0;
  uint32_t count = 0;
};

struct RichHeader {
  enum State : uint8_t {
    kNone,       // no "Rich" marker before the PE header
    kNoStart,    // a "Rich" marker, but no "DanS" before it under its key
    kFound,      // the whole header was read
  };
  State state = kNone;
  uint64_t offset = 0;      // of "DanS"
  uint64_t richOffset = 0;  // of "Rich"
  uint32_t key = 0;         // the XOR key stored after "Rich"
  uint32_t computedChecksum = 0;
  bool checksumMatches = false;
  bool paddingIsZero = true;  // the three words after "DanS" decode to 0
  std::vector<RichEntry> entries;
};

// Reads the header in [0x40, e_lfanew): the last "Rich" marker there on a
// 4-byte boundary, then back to "DanS". Bounded by e_lfanew and the file.
RichHeader ReadRichHeader(const CPeParser& parser);

// The tool's name for a product id ("Utc1900_CPP", "Linker1400", ...), or
// null for an id outside the table.
const char* RichProductName(uint16_t productId);
