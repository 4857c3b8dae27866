// The exception directory (.pdata): its entries, in blocks of kBlockRows
// below it when there are more, an x64 entry's unwind information decoded
// when its row is selected.
#include <algorithm>
#include <utility>

#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// Rows [first, first + n) of a block, or of the table from its start.
std::pair<uint64_t, uint64_t> RowsIn(const PartQuery& q, bool block) {
  const uint64_t count = q.parts.exceptions.count;
  // Clamping the block's first row to count keeps count - first from wrapping. For example, with
  // count 0x25000 and arg 0x20000 the block covers rows 0x20000 onward, 0x5000 of them. Without a
  // block, an unsplit table of at most kBlockRows gives all of its rows.
  const uint64_t first = block ? std::min(q.part.arg, count) : 0;
  return {first, std::min(count - first, DirectoryParts::kBlockRows)};
}

// Blocks are used only when the count is strictly above kBlockRows, matching AddBlocks.
bool Split(const DirectoryParts& d) { return d.exceptions.count > DirectoryParts::kBlockRows; }

// Reads entries from the image on demand, one per row. A read that fails ends the rows early, so a
// block can have fewer rows than n.
PartRows EntryRows(const PartQuery& q, bool block) {
  const ExceptionTable& t = q.parts.exceptions;
  PartRows rows;
  const auto [first, n] = RowsIn(q, block);
  rows.reserve(static_cast<size_t>(n));
  for (uint64_t i = first; i < first + n; ++i) {
    const std::optional<RuntimeFunction> f = ExceptionEntryAt(q.parser, t, i);
    if (!f) break;
    // ARM entries have no end address, so that cell stays blank.
    if (t.form == ExceptionTable::kArm)
      rows.push_back({Dec(i), H32(f->beginAddress), "", H32(f->unwindInfoAddress)});
    else
      rows.push_back({Dec(i), H32(f->beginAddress), H32(f->endAddress), H32(f->unwindInfoAddress)});
  }
  return rows;
}

PartFields Summary(const PartQuery& q) {
  const ExceptionTable& t = q.parts.exceptions;
  PartFields f = DirectoryPlace(t.directoryRva, t.directorySize, t.fileOffset);
  // A form that is neither x64 nor ARM shows an empty value.
  f.push_back({"Form", t.form == ExceptionTable::kX64 ? "x64" : t.form == ExceptionTable::kArm ? "ARM" : ""});
  f.push_back({"Entries", Dec(t.count) + ", " + ExceptionEndText(t.end)});
  if (Split(q.parts)) f.push_back({"Shown", "in blocks of " + Dec(DirectoryParts::kBlockRows)});
  return f;
}

PartFields EntryDetails(const PartQuery& q, bool block, size_t row) {
  const ExceptionTable& t = q.parts.exceptions;
  // The row is relative to its block, so the block's first row is added to find the table index.
  const uint64_t index = RowsIn(q, block).first + row;
  const std::optional<RuntimeFunction> fn = ExceptionEntryAt(q.parser, t, index);
  if (!fn) return {};
  PartFields f = {{"Entry offset", H64(fn->fileOffset)}, {"Section", SectionOf(q.parser, fn->beginAddress)}};
  // ARM entries are not decoded further; only whether their unwind data is packed into the entry,
  // or its address, is shown.
  if (t.form == ExceptionTable::kArm) {
    f.push_back({"Unwind data", fn->packed ? "packed in the entry" : "at " + H32(fn->unwindInfoAddress)});
    return f;
  }
  // For other forms, UNWIND_INFO is decoded at the entry's unwind address; a failed decode still
  // returns the entry offset and section.
  const std::optional<UnwindInfo> u = DecodeUnwindInfo(q.parser, fn->unwindInfoAddress);
  if (!u) {
    f.push_back({"UNWIND_INFO", "not placed"});
    return f;
  }
  std::vector<std::string> flags;
  for (const char* n : UnwindFlagNames(u->flags)) flags.emplace_back(n);
  f.push_back({"UNWIND_INFO offset", H64(u->fileOffset)});
  f.push_back({"Version", Dec(u->version)});
  f.push_back({"Flags", Named(H8(u->flags), Join(flags))});
  f.push_back({"SizeOfProlog", H8(u->sizeOfProlog)});
  f.push_back({"CountOfCodes", Dec(u->countOfCodes)});
  f.push_back({"FrameRegister", Dec(u->frameRegister)});
  f.push_back({"FrameOffset", Dec(u->frameOffset)});
  std::string codes;
  // Each 16-bit unwind code is written in hex, separated by spaces; the field is left out when
  // there are no codes.
  for (const uint16_t c : u->codes) codes += (codes.empty() ? "" : " ") + H16(c);
  if (!codes.empty()) f.push_back({"Unwind codes", codes});
  if (u->handlerRva) f.push_back({"Handler", H32(*u->handlerRva) + " " + SectionOf(q.parser, *u->handlerRva)});
  // A chained entry shows the begin, end and unwind addresses of the function it chains to.
  if (u->chained)
    f.push_back({"Chained", H32(u->chained->BeginAddress) + " " + H32(u->chained->EndAddress) + " " +
                                H32(u->chained->UnwindInfoAddress)});
  return f;
}

// A row's function start.
std::optional<uint32_t> EntryCode(const PartQuery& q, bool block, size_t row) {
  const auto [first, n] = RowsIn(q, block);
  // A row past the block's range, or one whose entry cannot be read, has no start address.
  if (row >= n) return std::nullopt;
  const std::optional<RuntimeFunction> f = ExceptionEntryAt(q.parser, q.parts.exceptions, first + row);
  if (!f) return std::nullopt;
  return f->beginAddress;
}

PartBytes EntryBytes(const PartQuery& q, uint64_t first, uint64_t n) {
  const ExceptionTable& t = q.parts.exceptions;
  // The byte range is entrySize bytes per entry. For example, with entrySize 12, a block starting
  // at row 0x10000 with 0x5000 rows starts at fileOffset + 0xC0000 and spans 0x3C000 bytes.
  return {t.fileOffset + first * t.entrySize, n * t.entrySize};
}

// Each function passes block = true, so the rows and the byte range are offset by the part's arg.
const PartKind kBlock{
    .columns = {"Index|BeginAddress|EndAddress|UnwindInfoAddress", HexColumns({0, 1, 2, 3})},
    .rows = [](const PartQuery& q) { return EntryRows(q, true); },
    .summary = Summary,
    .details = [](const PartQuery& q, size_t row) { return EntryDetails(q, true, row); },
    .bytes =
        [](const PartQuery& q) {
          const auto [first, n] = RowsIn(q, true);
          return EntryBytes(q, first, n);
        },
    .code = [](const PartQuery& q, size_t row) { return EntryCode(q, true, row); },
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.exceptions.end == ExceptionTable::kNone) return;
  // A table split into blocks shows its summary as its rows.
  const int e = out.Add(self, "Exception (" + Dec(d.exceptions.count) + ")", -1, 0, Split(d) ? &kFieldColumns : nullptr);
  // Adds the block children only when the table is longer than kBlockRows.
  out.AddBlocks(kBlock, e, d.exceptions.count);
}

// A split table shows its summary fields as rows; an unsplit one shows every entry from row 0.
PartRows Rows(const PartQuery& q) { return Split(q.parts) ? FieldRows(Summary(q)) : EntryRows(q, false); }

// A split table's rows are summary fields, so selecting one yields no entry details.
PartFields Details(const PartQuery& q, size_t row) { return Split(q.parts) ? PartFields() : EntryDetails(q, false, row); }

// Covers the whole table, whether or not it is split.
PartBytes Bytes(const PartQuery& q) { return EntryBytes(q, 0, q.parts.exceptions.count); }

// Prints every entry regardless of blocks, stopping on a failed read or at the output bound. ARM
// rows mark packed unwind data. An x64 row adds its decoded unwind fields only when the decode
// succeeds, so its row has either three cells or nine.
void Dump(const CPeParser& parser, const DirectoryParts& d, const PartLine& line) {
  const ExceptionTable& t = d.exceptions;
  if (t.end == ExceptionTable::kNone) return;
  line({"[Exception]"});
  DumpField(line, "Entries", Dec(t.count) + " " + ExceptionEndText(t.end));
  line.BeginTable();
  for (uint64_t i = 0; i < t.count; ++i) {
    const std::optional<RuntimeFunction> f = ExceptionEntryAt(parser, t, i);
    if (!f) break;
    if (t.form == ExceptionTable::kArm) {
      if (!line.Row({H32(f->beginAddress), H32(f->unwindInfoAddress), f->packed ? "packed" : ""})) break;
      continue;
    }
    std::vector<std::string> cells{H32(f->beginAddress), H32(f->endAddress), H32(f->unwindInfoAddress)};
    if (const std::optional<UnwindInfo> u = DecodeUnwindInfo(parser, f->unwindInfoAddress)) {
      std::string flags;
      for (const char* n : UnwindFlagNames(u->flags)) flags += (flags.empty() ? "" : " ") + std::string(n);
      cells.insert(cells.end(), {Dec(u->version), flags, Dec(u->sizeOfProlog), Dec(u->countOfCodes),
                                 Dec(u->frameRegister), u->handlerRva ? H32(*u->handlerRva) : ""});
    }
    if (!line.Row(cells)) break;
  }
  line.EndTable();
}

}  // namespace

extern const PartKind kExceptionPart{
    .directory = DirectoryIndex::kException,
    .columns = {"Index|BeginAddress|EndAddress|UnwindInfoAddress", HexColumns({0, 1, 2, 3})},
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .details = Details,
    .bytes = Bytes,
    .dump = Dump,
    // A split table's rows are its summary.
    .code = [](const PartQuery& q, size_t row) { return Split(q.parts) ? std::nullopt : EntryCode(q, false, row); },
};
