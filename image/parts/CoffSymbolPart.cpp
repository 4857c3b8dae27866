// The COFF symbol table: its symbols, in blocks of kBlockRows records below
// it when there are more.
#include <algorithm>
#include <utility>

#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

constexpr uint64_t kRecordSize = sizeof(IMAGE_SYMBOL);

// Records [first, first + n) of a block, or of the table from its start.
std::pair<uint64_t, uint64_t> RecordsIn(const PartQuery& q, bool block) {
  const uint64_t count = q.parts.coffSymbols.count;
  const uint64_t first = block ? std::min(q.part.arg, count) : 0;
  return {first, std::min(count - first, DirectoryParts::kBlockRows)};
}

bool Split(const DirectoryParts& d) { return d.coffSymbols.count > DirectoryParts::kBlockRows; }

PartRows SymbolRows(const PartQuery& q, bool block) {
  const CoffSymbolTable& t = q.parts.coffSymbols;
  const ImageBytes& bytes = q.parser.Bytes();
  PartRows rows;
  const auto [first, n] = RecordsIn(q, block);
  // A block begins at the first symbol at or after its first record: the
  // auxiliary records of a symbol before it are skipped by their counts.
  uint64_t start = 0;
  while (start < first) {
    const std::optional<uint8_t> aux =
        bytes.Value<uint8_t>(t.fileOffset + start * kRecordSize + offsetof(IMAGE_SYMBOL, NumberOfAuxSymbols));
    if (!aux) return rows;
    start += 1 + uint64_t(*aux);
  }
  // One name budget per block: names of a block cost at most the file's size.
  NameBudget names(bytes);
  for (uint64_t i = start; i < first + n;) {
    const std::optional<CoffSymbol> s = coff_detail::SymbolAt(q.parser, t, i, names);
    if (!s) break;
    const char* cls = StorageClassName(s->storageClass);
    rows.push_back({Dec(s->index), DecodeCp936(s->name), H32(s->value), std::to_string(s->sectionNumber), H16(s->type),
                    cls ? cls : Dec(s->storageClass), Dec(s->numberOfAuxSymbols)});
    i += 1 + uint64_t(s->numberOfAuxSymbols);
  }
  return rows;
}

PartFields Summary(const PartQuery& q) {
  const CoffSymbolTable& t = q.parts.coffSymbols;
  PartFields f = {{"PointerToSymbolTable", H64(t.fileOffset)},
                  {"NumberOfSymbols", Dec(t.numberOfSymbols)},
                  {"Records in the file", Dec(t.count) + ", " + CoffSymbolEndText(t.end)},
                  {"String table", H64(t.stringTableOffset) + ", " + H32(t.stringTableSize) + " bytes, " +
                                       CoffStringsEndText(t.stringsEnd)}};
  if (Split(q.parts)) f.push_back({"Shown", "in blocks of " + Dec(DirectoryParts::kBlockRows) + " records"});
  return f;
}

PartBytes RecordBytes(const PartQuery& q, uint64_t first, uint64_t n) {
  return {q.parts.coffSymbols.fileOffset + first * kRecordSize, n * kRecordSize};
}

const PartKind kBlock{
    .columns = {"Index|Name|Value|Section|Type|StorageClass|Aux", HexColumns({0, 2, 4, 6})},
    .rows = [](const PartQuery& q) { return SymbolRows(q, true); },
    .summary = Summary,
    .bytes =
        [](const PartQuery& q) {
          const auto [first, n] = RecordsIn(q, true);
          return RecordBytes(q, first, n);
        },
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.coffSymbols.end == CoffSymbolTable::kNone) return;
  // A table split into blocks shows its summary as its rows.
  const int c = out.Add(self, "COFF Symbols", -1, 0, Split(d) ? &kFieldColumns : nullptr);
  out.AddBlocks(kBlock, c, d.coffSymbols.count);
}

PartRows Rows(const PartQuery& q) { return Split(q.parts) ? FieldRows(Summary(q)) : SymbolRows(q, false); }

PartBytes Bytes(const PartQuery& q) { return RecordBytes(q, 0, q.parts.coffSymbols.count); }

void Dump(const CPeParser& parser, const DirectoryParts& d, const PartLine& line) {
  const CoffSymbolTable& t = d.coffSymbols;
  if (t.end == CoffSymbolTable::kNone) return;
  line({"[COFF Symbols]"});
  DumpField(line, "Symbols", Dec(t.count) + " " + CoffSymbolEndText(t.end));
  DumpField(line, "Strings", H32(t.stringTableSize) + " " + CoffStringsEndText(t.stringsEnd));
  line.BeginTable();
  ForEachCoffSymbol(parser, t, [&](const CoffSymbol& s) {
    const char* cls = StorageClassName(s.storageClass);
    return line.Row({Dec(s.index), DecodeCp936(s.name), H32(s.value), std::to_string(s.sectionNumber), H16(s.type),
                     cls ? cls : Dec(s.storageClass), Dec(s.numberOfAuxSymbols)});
  });
  line.EndTable();
}

}  // namespace

extern const PartKind kCoffSymbolPart{
    .columns = {"Index|Name|Value|Section|Type|StorageClass|Aux", HexColumns({0, 2, 4, 6})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
    .dump = Dump,
};
