// The overlay: the bytes after the last section's raw data, and what they are.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// Adds a single "Overlay" entry, and only when the walk found bytes after the last section's raw
// data; otherwise this kind lists nothing.
void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.overlay.present) out.Add(self, "Overlay");
}

PartRows Rows(const PartQuery& q) {
  const Overlay& o = q.parts.overlay;
  const char* kind = OverlayKindName(o.kind);
  // An empty name from OverlayKindName is shown as "unknown". Entropy is shown in bits per byte
  // with two decimals, e.g. 7.98.
  PartRows rows = {{"Offset", H64(o.offset)}, {"Size", H64(o.size)}, {"Kind", *kind ? kind : "unknown"},
                   {"Entropy", Bits(o.entropy)}};
  // This row appears only when the certificate table lies in the overlay but the overlay's kind is
  // something else, so the same fact is not shown twice.
  if (o.holdsCertificateTable && o.kind != Overlay::kCertificateTable)
    rows.push_back({"Certificate table", "inside the overlay"});
  if (o.afterSymbolTable) rows.push_back({"COFF symbol table", "before the overlay"});
  return rows;
}

PartFields Summary(const PartQuery&) { return {}; }

// The selected bytes cover the whole overlay, from its offset for its size.
PartBytes Bytes(const PartQuery& q) { return {q.parts.overlay.offset, q.parts.overlay.size}; }

}  // namespace

extern const PartKind kOverlayPart{
    .columns = kFieldColumns,
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
};
