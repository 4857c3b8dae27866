// The debug directory: one row per entry, its CodeView record or REPRO hash
// decoded beside it.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// Lists the Debug part only when the walk found a debug directory; with kNone there is no tree
// node, so Rows, Summary, Details and Bytes are never asked for it.
void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.debug.end != DebugDirectory::kNone) out.Add(self, "Debug");
}

// Builds one row per debug entry, in walk order. The details column works as follows: an RSDS
// CodeView record shows its GUID, and any other CodeView record shows "NB10" and its 32-bit
// signature; either form then adds its age and its PDB path decoded as CP936. An entry without
// CodeView but with a REPRO hash shows the hash as hex bytes, and an entry with neither leaves the
// column empty.
PartRows Rows(const PartQuery& q) {
  PartRows rows;
  for (const DebugEntry& e : q.parts.debug.entries) {
    // DebugTypeName gives null for a type it has no name for; the Type cell then falls back to the
    // number in decimal.
    const char* type = DebugTypeName(e.fields.Type);
    std::string details;
    if (e.codeView)
      details = (e.codeView->cvSignature == CV_SIGNATURE_RSDS ? GuidText(e.codeView->guid)
                                                               : "NB10 " + H32(e.codeView->signature)) +
                " " + Dec(e.codeView->age) + " " + DecodeCp936(e.codeView->pdbPath);
    else if (e.reproHash)
      details = hex::Bytes(*e.reproHash);
    rows.push_back({type ? type : Dec(e.fields.Type), H32(e.fields.TimeDateStamp), H32(e.fields.SizeOfData),
                    H32(e.fields.AddressOfRawData), H32(e.fields.PointerToRawData), details});
  }
  return rows;
}

PartFields Summary(const PartQuery& q) {
  const DebugDirectory& t = q.parts.debug;
  // The directory's place (RVA, size, file offset), then the entry count joined with how the walk
  // ended.
  PartFields f = DirectoryPlace(t.directoryRva, t.directorySize, t.fileOffset);
  f.push_back({"Entries", Dec(t.entries.size()) + ", " + DebugEndText(t.end)});
  return f;
}

PartFields Details(const PartQuery& q, size_t row) {
  // A row index past the entries yields no fields rather than reading out of range.
  if (row >= q.parts.debug.entries.size()) return {};
  const DebugEntry& e = q.parts.debug.entries[row];
  PartFields f = {{"Entry offset", H64(e.fileOffset)},
                  {"Data offset", e.dataOffset ? H64(*e.dataOffset) : "not placed"},
                  {"Data in the file", H32(e.dataInFile)}};
  if (e.codeView) {
    const CodeViewRecord& cv = *e.codeView;
    // Any signature other than RSDS is shown in the NB10 layout, which also has an offset field.
    if (cv.cvSignature == CV_SIGNATURE_RSDS) {
      f.push_back({"CodeView", "RSDS"});
      f.push_back({"GUID", GuidText(cv.guid)});
    } else {
      f.push_back({"CodeView", "NB10"});
      f.push_back({"Signature", H32(cv.signature)});
      f.push_back({"Offset", H32(cv.offset)});
    }
    f.push_back({"Age", Dec(cv.age)});
    f.push_back({"PDB", DecodeCp936(cv.pdbPath)});
  }
  // Unlike Rows, which shows only one of the two, Details lists the REPRO hash whether or not a
  // CodeView record was shown.
  if (e.reproHash) f.push_back({"REPRO hash", hex::Bytes(*e.reproHash)});
  return f;
}

// The bytes are the directory's own entries, from its file offset for the directory's size, not
// the data the entries point to.
PartBytes Bytes(const PartQuery& q) { return {q.parts.debug.fileOffset, q.parts.debug.directorySize}; }

void Dump(const CPeParser&, const DirectoryParts& d, const PartLine& line) {
  const DebugDirectory& dbg = d.debug;
  if (dbg.end == DebugDirectory::kNone) return;
  line({"[Debug]"});
  line.BeginTable();
  for (const DebugEntry& e : dbg.entries) {
    const char* type = DebugTypeName(e.fields.Type);
    // A false Row means the output bound was reached; the loop stops, and the CodeView and REPRO
    // lines, which go through the plain line call, are not written for later entries.
    if (!line.Row({type ? type : Dec(e.fields.Type), H32(e.fields.TimeDateStamp), H32(e.fields.SizeOfData),
                   H32(e.fields.AddressOfRawData), H32(e.fields.PointerToRawData)}))
      break;
    if (e.codeView && e.codeView->cvSignature == CV_SIGNATURE_RSDS)
      line({"", "RSDS", GuidText(e.codeView->guid), Dec(e.codeView->age), DecodeCp936(e.codeView->pdbPath)});
    else if (e.codeView)
      line({"", "NB10", H32(e.codeView->signature), Dec(e.codeView->age), DecodeCp936(e.codeView->pdbPath)});
    if (e.reproHash) line({"", "REPRO", hex::Bytes(*e.reproHash)});
  }
  line.EndTable();
  // The end state is printed only when the walk did not run to a complete end.
  if (dbg.end != DebugDirectory::kComplete) DumpField(line, "End", DebugEndText(dbg.end));
}

}  // namespace

// Ties these functions to the Debug data directory entry; columns 1 to 4 are the four hex fields,
// while Type and Details stay text.
extern const PartKind kDebugPart{
    .directory = DirectoryIndex::kDebug,
    .columns = {"Type|TimeDateStamp|SizeOfData|AddressOfRawData|PointerToRawData|Details", HexColumns({1, 2, 3, 4})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .details = Details,
    .bytes = Bytes,
    .dump = Dump,
};
