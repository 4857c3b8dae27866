// The CLR header, and below it the metadata's streams and its tables' row
// counts.
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// The CLR part and its Streams child both use this summary, and TablesSummary extends it, so all
// three show the directory's place; the metadata lines appear only when the metadata's end state
// is not kNone.
PartFields Summary(const PartQuery& q) {
  const ClrInfo& clr = q.parts.clr;
  PartFields f = DirectoryPlace(clr.directoryRva, clr.directorySize, clr.fileOffset);
  f.push_back({"End", ClrEndText(clr.end)});
  if (clr.metadata.end != ClrMetadata::kNone) {
    f.push_back({"Metadata offset", H64(clr.metadata.fileOffset)});
    f.push_back({"Metadata", ClrMetadataEndText(clr.metadata.end)});
  }
  return f;
}

// Both child parts select the whole metadata as it lies in the file: sizeInFile bytes from its
// file offset.
PartBytes MetadataBytes(const PartQuery& q) { return {q.parts.clr.metadata.fileOffset, q.parts.clr.metadata.sizeInFile}; }

PartRows StreamRows(const PartQuery& q) {
  PartRows rows;
  for (const ClrStream& s : q.parts.clr.metadata.streams) rows.push_back({DecodeCp936(s.name), H32(s.offset), H32(s.size)});
  return rows;
}

const PartKind kStreams{
    .columns = {"Name|Offset|Size", HexColumns({1, 2})},
    .rows = StreamRows,
    .summary = Summary,
    .bytes = MetadataBytes,
};

PartRows TableRows(const PartQuery& q) {
  PartRows rows;
  if (const auto& tables = q.parts.clr.metadata.tables)
    for (const ClrTableRows& r : tables->rows) {
      const char* name = ClrTableName(r.index);
      // A table index with no known name is shown as its hex byte.
      rows.push_back({Dec(r.index), name ? name : H8(r.index), Dec(r.rows)});
    }
  return rows;
}

PartFields TablesSummary(const PartQuery& q) {
  PartFields f = Summary(q);
  if (const auto& tables = q.parts.clr.metadata.tables) {
    const ClrTablesHeader& t = *tables;
    f.push_back({"Version", Dec(t.majorVersion) + "." + Dec(t.minorVersion)});
    f.push_back({"HeapSizes", H8(t.heapSizes)});
    f.push_back({"Valid", H64(t.valid)});
    f.push_back({"Sorted", H64(t.sorted)});
    if (t.cut) f.push_back({"End", "the row counts run past the stream"});
  }
  return f;
}

const PartKind kTables{
    .columns = {"Index|Table|Rows", HexColumns({0, 2})},
    .rows = TableRows,
    .summary = TablesSummary,
    .bytes = MetadataBytes,
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.clr.end == ClrInfo::kNone) return;
  // Add returns the CLR part's index, and the Streams and Tables parts take it as their parent;
  // each child is added only when it has something to show: at least one stream read, or a tables
  // header found.
  const int clr = out.Add(self, "CLR");
  if (!d.clr.metadata.streams.empty()) out.Add(kStreams, "Streams", clr);
  if (d.clr.metadata.tables) out.Add(kTables, "Tables", clr);
}

PartRows Rows(const PartQuery& q) {
  const IMAGE_COR20_HEADER& h = q.parts.clr.header;
  PartRows rows = {
      {"cb", H32(h.cb)},
      {"RuntimeVersion", Dec(h.MajorRuntimeVersion) + "." + Dec(h.MinorRuntimeVersion)},
      {"MetaData", H32(h.MetaDataRva) + " " + H32(h.MetaDataSize)},
      {"Flags", Named(H32(h.Flags), Join(ClrFlagNames(h.Flags)))},
      {"EntryPointToken", H32(h.EntryPointTokenOrRva)},
      {"Resources", H32(h.ResourcesRva) + " " + H32(h.ResourcesSize)},
      {"StrongNameSignature", H32(h.StrongNameSignatureRva) + " " + H32(h.StrongNameSignatureSize)},
  };
  const ClrMetadata& md = q.parts.clr.metadata;
  // The metadata rows stop early: none at all when the metadata was not located, and only its end
  // text when the signature is bad.
  if (md.end == ClrMetadata::kNone) return rows;
  rows.push_back({"Metadata", ClrMetadataEndText(md.end)});
  if (md.end == ClrMetadata::kBadSignature) return rows;
  rows.push_back({"Metadata version", Dec(md.majorVersion) + "." + Dec(md.minorVersion) + " " + DecodeCp936(md.version)});
  // This row sets the number of streams read against the count the metadata header declares, as in
  // "3 of 5 declared".
  rows.push_back({"Streams", Dec(md.streams.size()) + " of " + Dec(md.streamCount) + " declared"});
  return rows;
}

// Unlike the child parts, the CLR part's bytes cover only the fixed-size COR20 header at the
// directory's file offset.
PartBytes Bytes(const PartQuery& q) { return {q.parts.clr.fileOffset, sizeof(IMAGE_COR20_HEADER)}; }

void Dump(const CPeParser&, const DirectoryParts& d, const PartLine& line) {
  const ClrInfo& clr = d.clr;
  if (clr.end == ClrInfo::kNone) return;
  line({"[CLR]"});
  // A header whose end state is not kComplete dumps only its End text, whereas Rows lists the
  // header fields whatever the end state.
  if (clr.end != ClrInfo::kComplete) {
    DumpField(line, "End", ClrEndText(clr.end));
    return;
  }
  const IMAGE_COR20_HEADER& h = clr.header;
  DumpField(line, "cb", H32(h.cb));
  DumpField(line, "RuntimeVersion", Dec(h.MajorRuntimeVersion) + "." + Dec(h.MinorRuntimeVersion));
  DumpField(line, "MetaData", H32(h.MetaDataRva) + " " + H32(h.MetaDataSize));
  DumpField(line, "Flags", DumpNamed(H32(h.Flags), Join(ClrFlagNames(h.Flags))));
  DumpField(line, "EntryPointToken", H32(h.EntryPointTokenOrRva));
  DumpField(line, "Resources", H32(h.ResourcesRva) + " " + H32(h.ResourcesSize));
  DumpField(line, "StrongNameSignature", H32(h.StrongNameSignatureRva) + " " + H32(h.StrongNameSignatureSize));
  const ClrMetadata& md = clr.metadata;
  if (md.end == ClrMetadata::kNone) return;
  DumpField(line, "Metadata", ClrMetadataEndText(md.end));
  if (md.end == ClrMetadata::kBadSignature) return;
  DumpField(line, "Version", DecodeCp936(md.version));
  // Streams go into a table indented by one; a false return from Row ends only the stream rows.
  line.BeginTable(1);
  for (const ClrStream& s : md.streams)
    if (!line.Row({"", DecodeCp936(s.name), H32(s.offset), H32(s.size)})) break;
  line.EndTable();
  // Table row counts are written through line directly, after the stream table is closed, one line
  // per table with its name or its hex index.
  if (md.tables)
    for (const ClrTableRows& r : md.tables->rows) {
      const char* name = ClrTableName(r.index);
      line({"", name ? name : H8(r.index), Dec(r.rows)});
    }
}

}  // namespace

extern const PartKind kClrPart{
    .directory = DirectoryIndex::kClr,
    .columns = kFieldColumns,
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
    .dump = Dump,
};
