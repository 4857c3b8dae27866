// The Rich header walk and its checksum.
#include "walk/RichHeader.h"

namespace {

constexpr uint32_t kDanS = 0x536E6144;  // "DanS"
constexpr uint32_t kRich = 0x68636952;  // "Rich"
constexpr uint64_t kDosHeaderSize = 0x40;
constexpr uint64_t kLfanewAt = 0x3C;

uint32_t Rol(uint32_t v, unsigned n) {
  n &= 31;
  return n == 0 ? v : (v << n) | (v >> (32 - n));
}

}  // namespace

RichHeader ReadRichHeader(const CPeParser& parser) {
  RichHeader rich;
  const ImageBytes& bytes = parser.Bytes();
  const std::optional<uint32_t> lfanew = bytes.Value<uint32_t>(kLfanewAt);
  if (!lfanew) return rich;
  // The header lies between the DOS header and the PE header, in the file.
  const uint64_t end = std::min<uint64_t>(*lfanew, bytes.size());
  uint64_t at = kDosHeaderSize;
  for (; at + 8 <= end; at += 4)
    if (bytes.Value<uint32_t>(at) == kRich) break;
  if (at + 8 > end) return rich;
  rich.richOffset = at;
  rich.key = *bytes.Value<uint32_t>(at + 4);
  rich.state = RichHeader::kNoStart;

  // Back to "DanS": at most as far as the DOS header.
  uint64_t start = at;
  bool found = false;
  while (start >= kDosHeaderSize + 4) {
    start -= 4;
    if ((*bytes.Value<uint32_t>(start) ^ rich.key) == kDanS) {
      found = true;
      break;
    }
  }
  if (!found) return rich;
  rich.offset = start;
  rich.state = RichHeader::kFound;

  // Three words after "DanS" decode to zero; the pairs follow up to "Rich".
  uint64_t pos = start + 4;
  for (int i = 0; i < 3 && pos < at; ++i, pos += 4)
    if ((*bytes.Value<uint32_t>(pos) ^ rich.key) != 0) rich.paddingIsZero = false;
  for (; pos + 8 <= at; pos += 8) {
    const uint32_t id = *bytes.Value<uint32_t>(pos) ^ rich.key;
    const uint32_t count = *bytes.Value<uint32_t>(pos + 4) ^ rich.key;
    rich.entries.push_back({static_cast<uint16_t>(id >> 16), static_cast<uint16_t>(id), count});
  }

  // The key: the offset of "DanS", each byte before it rotated left by its
  // offset (e_lfanew's four bytes left out), and each entry's id rotated by
  // its count.
  uint32_t sum = static_cast<uint32_t>(start);
  for (uint64_t i = 0; i < start; ++i) {
    if (i >= kLfanewAt && i < kLfanewAt + 4) continue;
    sum += Rol(bytes.data()[i], static_cast<unsigned>(i));
  }
  for (const RichEntry& e : rich.entries)
    sum += Rol(static_cast<uint32_t>(e.productId) << 16 | e.build, e.count);
  rich.computedChecksum = sum;
  rich.checksumMatches = sum == rich.key;
  return rich;
}
