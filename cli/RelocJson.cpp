/*
 * Writes the base relocation table as JSON: a header object, then a "blocks" table whose rows each
 * hold an "entries" table, both under the output bound. Entries come from ForEachRelocEntry one at
 * a time and are never held.
 */
#include "RelocJson.h"

#include <algorithm>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "walk/RelocWalk.h"
#include "text/TableText.h"

void WriteRelocationsJson(JsonWriter& w, const CPeParser& parser) {
  const RelocTable table = WalkRelocations(parser);
  if (table.end == RelocTable::kNone) {
    w.Null();
    return;
  }
  const uint16_t machine = reloc_detail::Machine(parser);
  std::string& out = w.out();
  // About 50 bytes an entry (what a spill keeps in memory at most).
  out.reserve(std::min<uint64_t>(out.size() + table.entryCount * 48 + table.blocks.size() * 128, 5u << 20));
  w.BeginObject()
      .Field("VirtualAddress", table.directoryRva)
      .Field("Size", table.directorySize)
      .Field("fileOffset", table.fileOffset)
      .Field("end", JsonEnumName(RelocEndText(table.end)))
      .Field("blockCount", table.blocks.size())
      .Field("entryCount", table.entryCount);
  w.BeginTable("blocks");
  for (const RelocBlock& b : table.blocks) {
    if (!w.Row()) break;
    w.BeginObject()
        .Field("VirtualAddress", b.pageRva)
        .Field("SizeOfBlock", b.sizeOfBlock)
        .Field("entryCount", b.entryCount)
        .Field("fileOffset", b.fileOffset);
    w.Key("section");
    b.section.empty() ? w.Null() : w.String(DecodeCp936(b.section));
    w.BeginTable("entries");
    ForEachRelocEntry(parser, b, [&](const RelocEntry& e) {
      // A refused entry marks only that block's "entries" table cut. The next block's Row then
      // finds the bound reached and cuts "blocks" too.
      if (!w.Row()) return false;
      w.BeginArray().Number(e.offset).String(RelocTypeName(machine, e.type)).Number(e.rva);
      // Without a value, both columns are null, so each entry keeps five values.
      if (e.hasValue)
        w.Number(e.value).Hex(e.value);
      else
        w.Null().Null();
      w.EndArray();
      return true;
    });
    w.EndTable().EndObject();
  }
  w.EndTable().EndObject();
}
