// The optional header's CheckSum: as stored, as computed, and whether they agree.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  // The checksum is listed unless its state is kAbsent; its State row then tells how the stored
  // and computed values compare.
  if (d.facts.checksum.state != ChecksumFact::kAbsent) out.Add(self, "CheckSum");
}

PartRows Rows(const PartQuery& q) {
  const ChecksumFact& c = q.parts.facts.checksum;
  return {{"Stored", H32(c.stored)}, {"Computed", H32(c.computed)}, {"State", ChecksumStateName(c.state)}};
}

PartFields Summary(const PartQuery& q) { return {{"Field offset", H64(q.parts.facts.checksum.fieldOffset)}}; }

// The bytes shown are only the 4-byte CheckSum field at its offset, not the data the sum is
// computed over.
PartBytes Bytes(const PartQuery& q) { return {q.parts.facts.checksum.fieldOffset, 4}; }

}  // namespace

extern const PartKind kChecksumPart{
    .columns = kFieldColumns,
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
};
