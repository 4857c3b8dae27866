// The Rich header: the tools that built the image, by product and build.
#include <algorithm>

#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// Any state except kNone is listed, so a header whose "Rich" has no matching "DanS" still gets an
// entry.
void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.facts.rich.state != RichHeader::kNone) out.Add(self, "Rich Header");
}

PartRows Rows(const PartQuery& q) {
  PartRows rows;
  for (const RichEntry& e : q.parts.facts.rich.entries) {
    const char* name = RichProductName(e.productId);
    // A product id with no known name leaves the Product cell empty, not null.
    rows.push_back({H16(e.productId), Dec(e.build), Dec(e.count), name ? name : ""});
  }
  return rows;
}

PartFields Summary(const PartQuery& q) {
  const RichHeader& r = q.parts.facts.rich;
  // Any state other than kFound shows only where the "Rich" marker was seen, because the key,
  // checksum and entries are not given for it.
  if (r.state != RichHeader::kFound) return {{"State", "\"Rich\" without \"DanS\""}, {"Offset", H64(r.richOffset)}};
  return {{"Offset", H64(r.offset)},
          {"Key", H32(r.key)},
          {"Computed checksum", H32(r.computedChecksum)},
          {"Checksum", r.checksumMatches ? "matches" : "differs"},
          {"Entries", Dec(r.entries.size())}};
}

PartBytes Bytes(const PartQuery& q) {
  const RichHeader& r = q.parts.facts.rich;
  // The span runs from the header's start through the 8 bytes that begin at the "Rich" marker. For
  // example, offset 0x80 and richOffset 0xC8 give a size of 0xC8 + 8 - 0x80 = 0x50. Taking the
  // smaller start keeps the subtraction from wrapping when offset lies past richOffset, which
  // leaves 8 bytes.
  return {r.offset, r.richOffset + 8 - std::min(r.offset, r.richOffset)};
}

}  // namespace

extern const PartKind kRichPart{
    .columns = {"ProductId|Build|Count|Product", HexColumns({0, 1, 2})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
};
