#include "walk/StringTable.h"

StringTableBlock ParseStringTable(std::span<const uint8_t> data, uint32_t blockId) {
  StringTableBlock block;
  const uint32_t base = blockId == 0 ? 0 : (blockId - 1) * 16;
  ResourceCursor c(data);
  for (uint32_t i = 0; i < 16; ++i) {
    // Some compilers leave out the empty strings after the last one: data
    // that ends between two strings ends the block whole.
    if (c.Left() == 0) break;
    const uint16_t units = c.U16();
    if (c.Cut()) break;
    std::string text = c.Utf16(units);
    if (units != 0) block.strings.push_back({base + i, std::move(text)});
    if (c.Cut()) break;
  }
  if (c.Cut()) block.end = ResourceFormEnd::kCut;
  return block;
}
