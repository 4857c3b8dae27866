// The bound import descriptors, each followed by its forwarder references.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  // The part is listed for any end state except kNone, so a table that was not read to completion
  // is still shown.
  if (d.boundImports.end != BoundImportTable::kNone) out.Add(self, "Bound Import");
}

PartRows Rows(const PartQuery& q) {
  PartRows rows;
  for (const BoundImportDescriptor& x : q.parts.boundImports.descriptors) {
    rows.push_back({Name(x.moduleName), H32(x.timeDateStamp), Dec(x.numberOfModuleForwarderRefs), ""});
    for (const BoundForwarderRef& f : x.forwarders)
      rows.push_back({Name(f.moduleName), H32(f.timeDateStamp), "", Name(x.moduleName)});
  }
  return rows;
}

PartFields Summary(const PartQuery& q) {
  const BoundImportTable& t = q.parts.boundImports;
  PartFields f = DirectoryPlace(t.directoryRva, t.directorySize, t.fileOffset);
  f.push_back({"End", BoundImportEndText(t.end)});
  return f;
}

// The range is the directory's declared size, counted from its file offset.
PartBytes Bytes(const PartQuery& q) { return {q.parts.boundImports.fileOffset, q.parts.boundImports.directorySize}; }

void Dump(const CPeParser&, const DirectoryParts& d, const PartLine& line) {
  const BoundImportTable& t = d.boundImports;
  if (t.end == BoundImportTable::kNone) return;
  line({"[Bound Import]"});
  line.BeginTable();
  for (const BoundImportDescriptor& x : t.descriptors) {
    // A false return from Row ends the descriptor rows; the forwarders go into a nested table
    // indented by one.
    if (!line.Row({Name(x.moduleName), H32(x.timeDateStamp), Dec(x.numberOfModuleForwarderRefs)})) break;
    line.BeginTable(1);
    for (const BoundForwarderRef& f : x.forwarders)
      if (!line.Row({"", Name(f.moduleName), H32(f.timeDateStamp)})) break;
    line.EndTable();
  }
  line.EndTable();
  // End is printed only when the table is not complete, so a whole table dumps with no end line.
  if (t.end != BoundImportTable::kComplete) DumpField(line, "End", BoundImportEndText(t.end));
}

}  // namespace

extern const PartKind kBoundImportPart{
    .directory = DirectoryIndex::kBoundImport,
    .columns = {"ModuleName|TimeDateStamp|ForwarderRefs|ForwarderOf", HexColumns({1, 2})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
    .dump = Dump,
};
