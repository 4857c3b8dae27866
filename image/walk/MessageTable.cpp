/*
 * ParseMessageTable reads the block headers first and then the entries of each block. A single
 * byte budget, the size of the data, is shared across all blocks. Entry text is decoded as UTF-16
 * or as 8-bit text according to each entry's flags, then its trailing line ends and blanks are
 * trimmed.
 */
#include "walk/MessageTable.h"

#include <cstring>
#include <string_view>

#include "walk/Utf16Text.h"

namespace {

constexpr uint16_t kUnicode = 1;

void TrimEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
}

std::string EntryText(std::span<const uint8_t> bytes, bool unicode) {
  if (unicode) return Utf16ToUtf8(bytes, true);
  const void* nul = std::memchr(bytes.data(), 0, bytes.size());
  const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes.data()) : bytes.size();
  return ValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

}  // namespace

MessageTable ParseMessageTable(std::span<const uint8_t> data) {
  MessageTable table;
  ResourceCursor c(data);
  table.blockCount = c.U32();
  if (c.Cut()) {
    table.end = ResourceFormEnd::kCut;
    return table;
  }
  for (uint32_t b = 0; b < table.blockCount; ++b) {
    // Each block header takes 12 bytes. The stored count is not trusted: reading stops when fewer
    // bytes remain, so at most data size / 12 blocks are kept.
    if (c.Left() < 12) {
      table.end = ResourceFormEnd::kCut;
      break;
    }
    MessageTableBlock block;
    block.lowId = c.U32();
    block.highId = c.U32();
    block.offsetToEntries = c.U32();
    table.blocks.push_back(block);
  }
  uint64_t budget = data.size();
  for (const MessageTableBlock& block : table.blocks) {
    // A block whose high id is below its low id lists no messages.
    if (block.highId < block.lowId) continue;
    ResourceCursor e(data, block.offsetToEntries);
    if (block.offsetToEntries > data.size()) {
      table.end = ResourceFormEnd::kCut;
      continue;
    }
    // `id` is 64-bit so that a highId of 0xFFFFFFFF ends the loop instead of wrapping back to 0.
    for (uint64_t id = block.lowId; id <= block.highId; ++id) {
      const uint16_t length = e.U16();
      const uint16_t flags = e.U16();
      // An entry shorter than its own header would not move on.
      if (e.Cut() || length < 4) {
        table.end = ResourceFormEnd::kCut;
        break;
      }
      // The length includes the 4-byte header; e.g. a length of 10 leaves 6 bytes of text.
      const std::span<const uint8_t> bytes = e.Bytes(length - 4u);
      if (bytes.size() + 4 > budget || table.messages.size() >= kMaxMessages) {
        table.end = ResourceFormEnd::kBudget;
        return table;
      }
      budget -= bytes.size() + 4;
      // A cut entry keeps the bytes that were there and is still added; the loop then stops below.
      if (e.Cut()) table.end = ResourceFormEnd::kCut;
      MessageTableEntry m;
      m.id = static_cast<uint32_t>(id);
      m.unicode = (flags & kUnicode) != 0;
      m.text = EntryText(bytes, m.unicode);
      TrimEnd(m.text);
      table.messages.push_back(std::move(m));
      if (e.Cut()) break;
    }
  }
  return table;
}
