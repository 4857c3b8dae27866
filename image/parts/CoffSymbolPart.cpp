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

// Calls fn(symbol) for each row's symbol, in order, while it returns true.
template <class Fn>
void ForEachRow(const PartQuery& q, bool block, Fn&& fn) {
  const CoffSymbolTable& t = q.parts.coffSymbols;
  const ImageBytes& bytes = q.parser.Bytes();
  const auto [first, n] = RecordsIn(q, block);
  // A block begins at the first symbol at or after its first record: the
  // auxiliary records of a symbol before it are skipped by their counts.
  uint64_t start = 0;
  while (start < first) {
    const std::optional<uint8_t> aux =
        bytes.Value<uint8_t>(t.fileOffset + start * kRecordSize + offsetof(IMAGE_SYMBOL, NumberOfAuxSymbols));
    if (!aux) return;
    start += 1 + uint64_t(*aux);
  }
  // One name budget per block: names of a block cost at most the file's size.
  NameBudget names(bytes);
  for (uint64_t i = start; i < first + n;) {
    const std::optional<CoffSymbol> s = coff_detail::SymbolAt(q.parser, t, i, names);
    if (!s || !fn(*s)) break;
    i += 1 + uint64_t(s->numberOfAuxSymbols);
  }
}

PartRows SymbolRows(const PartQuery& q, bool block) {
  PartRows rows;
  ForEachRow(q, block, [&rows](const CoffSymbol& s) {
    const char* cls = StorageClassName(s.storageClass);
    rows.push_back({Dec(s.index), DecodeCp936(s.name), H32(s.value), std::to_string(s.sectionNumber), H16(s.type),
                    cls ? cls : Dec(s.storageClass), Dec(s.numberOfAuxSymbols)});
    return true;
  });
  return rows;
}

// The place a row's symbol names in a section, when it is a symbol of code
// or a label there (external, static or a label; a section's own symbol,
// with its definition record, names none).
std::optional<uint32_t> SymbolCode(const PartQuery& q, bool block, size_t row) {
  std::optional<CoffSymbol> found;
  size_t i = 0;
  ForEachRow(q, block, [&](const CoffSymbol& s) {
    if (i++ < row) return true;
    found = s;
    return false;
  });
  if (!found || found->sectionNumber <= 0 || found->sectionNumber > q.parser.GetSectionCount()) return std::nullopt;
  if (found->storageClass != 2 && found->storageClass != 3 && found->storageClass != 6) return std::nullopt;
  if (found->storageClass == 3 && (found->type >> 4) != 2 &&
      (found->numberOfAuxSymbols > 0 || (!found->name.empty() && found->name[0] == '.')))
    return std::nullopt;
  const uint64_t rva = uint64_t(q.parser.GetSectionHeader(found->sectionNumber - 1)->VirtualAddress) + found->value;
  if (rva > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(rva);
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
    .code = [](const PartQuery& q, size_t row) { return SymbolCode(q, true, row); },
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
    // A split table's rows are its summary.
    .code = [](const PartQuery& q, size_t row) { return Split(q.parts) ? std::nullopt : SymbolCode(q, false, row); },
};
