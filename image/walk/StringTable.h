// A block of a string table (RT_STRING): 16 strings, each a 16-bit length in
// UTF-16 units followed by that many units, not NUL-terminated. Block n holds
// the strings (n - 1) * 16 to (n - 1) * 16 + 15; an empty string is no string,
// and the data may end after its last non-empty string (the rest are empty).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "walk/ResourceCursor.h"

inline constexpr uint32_t RT_STRING = 6;

struct StringTableString {
  uint32_t id = 0;
  std::string text;  // UTF-8
};

struct StringTableBlock {
  std::vector<StringTableString> strings;  // the non-empty ones, in id order
  ResourceFormEnd end = ResourceFormEnd::kWhole;
};

// The strings of block `blockId` (the resource's name id). For a block named
// by a string or numbered 0 the ids are the strings' places in the block, 0 to 15.
StringTableBlock ParseStringTable(std::span<const uint8_t> data, uint32_t blockId);
