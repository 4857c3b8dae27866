// A message table (RT_MESSAGETABLE): a count of blocks, each block a range of
// message ids (low to high) and the offset of its entries from the start of
// the data; an entry is a 16-bit length (of the whole entry), 16-bit flags
// (1: UTF-16, 0: 8-bit text) and the text. The texts of all blocks together
// are read up to the size of the data, so blocks that share their entries
// cannot make the messages grow faster than the data, and at most
// kMaxMessages are read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "walk/ResourceCursor.h"

inline constexpr uint32_t RT_MESSAGETABLE = 11;
inline constexpr size_t kMaxMessages = size_t(1) << 20;

struct MessageTableEntry {
  uint32_t id = 0;
  bool unicode = false;
  std::string text;  // UTF-8, up to the first NUL, its trailing CR, LF and blanks trimmed
};

struct MessageTableBlock {
  uint32_t lowId = 0;
  uint32_t highId = 0;
  uint32_t offsetToEntries = 0;
};

struct MessageTable {
  uint32_t blockCount = 0;  // as stored
  std::vector<MessageTableBlock> blocks;
  std::vector<MessageTableEntry> messages;  // block by block, in id order
  ResourceFormEnd end = ResourceFormEnd::kWhole;
};

MessageTable ParseMessageTable(std::span<const uint8_t> data);
