// The load configuration: its fields as far as its Size and the file hold
// them, and its guard tables below it.
#include <algorithm>
#include <array>

#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"

namespace {

using namespace partcell;

// The guard tables, in the order of their parts and of the dump.
struct GuardTableInfo {
  const char* label;      // in the view's tree
  const char* dumpLabel;  // in the text dump
  // A member pointer into LoadConfig, so this one table drives List, GuardOf and Dump alike.
  GuardTable LoadConfig::*table;
};
// A guard part's arg is its index here, so the order also fixes which table each listed part
// reads.
constexpr std::array<GuardTableInfo, 5> kGuardTables = {{
    {"SafeSEH Handlers", "SEHandlers", &LoadConfig::seHandlers},
    {"CFG Functions", "GuardCFFunctions", &LoadConfig::guardCFFunctions},
    {"CFG IAT Entries", "GuardAddressTakenIatEntries", &LoadConfig::guardAddressTakenIat},
    {"CFG Long Jump Targets", "GuardLongJumpTargets", &LoadConfig::guardLongJumpTargets},
    {"EH Continuations", "GuardEHContinuations", &LoadConfig::guardEHContinuations},
}};

const GuardTable& GuardOf(const DirectoryParts& d, uint64_t which) {
  // An index past the table is clamped to the last entry instead of reading out of range.
  return d.loadConfig.*(kGuardTables[std::min<size_t>(which, kGuardTables.size() - 1)].table);
}

// A field's value as the view and the dump show it: 8 or 16 digits as its
// form has it, GuardFlags with the names of its bits.
std::string FieldText(const LoadConfig& lc, size_t i, std::string (*named)(const std::string&, const std::string&)) {
  const LoadConfigFieldInfo& f = LoadConfigFieldOf(static_cast<LoadConfigField>(i));
  // The value must be present: Rows and Dump skip absent fields before calling this. The width
  // follows the field's size in the image's form, so an 8-byte field gets 16 digits and any other
  // size gets 8.
  const uint64_t v = *lc.values[i];
  std::string text = (lc.pe64 ? f.size64 : f.size32) == 8 ? H64(v) : H32(v);
  if (static_cast<LoadConfigField>(i) == LoadConfigField::GuardFlags)
    text = named(text, Join(GuardFlagNames(static_cast<uint32_t>(v))));
  return text;
}

PartRows GuardRows(const PartQuery& q) {
  const GuardTable& t = GuardOf(q.parts, q.part.arg);
  PartRows rows;
  rows.reserve(t.rvas.size());
  for (size_t i = 0; i < t.rvas.size(); ++i)
    rows.push_back({Dec(i), H32(t.rvas[i]), i < t.flags.size() ? H8(t.flags[i]) : "", SectionOf(q.parser, t.rvas[i])});
  return rows;
}

PartFields GuardSummary(const PartQuery& q) {
  const GuardTable& t = GuardOf(q.parts, q.part.arg);
  return {{"VA", H64(t.va)}, {"Count", Dec(t.count)}, {"Stride", Dec(t.stride)}, {"End", GuardTableEndText(t.end)}};
}

PartBytes GuardBytes(const PartQuery& q) {
  const GuardTable& t = GuardOf(q.parts, q.part.arg);
  const uint64_t base = q.parser.GetImageBase();
  // The table's address is a VA, so the image base is subtracted to get an RVA. For example, base
  // 0x140000000 and VA 0x140005000 give RVA 0x5000. A VA below the base, or an RVA not mapped to
  // the file, gives no bytes.
  const std::optional<uint64_t> at = t.va >= base ? q.parser.RvaToOffset(t.va - base) : std::nullopt;
  if (!at) return {};
  // The size is rows times stride; for instance, 100 entries with stride 4 span 400 bytes.
  return {*at, uint64_t(t.rvas.size()) * t.stride};
}

const PartKind kGuardTable{
    .columns = {"Index|RVA|Flags|Section", HexColumns({0, 1, 2})},
    .rows = GuardRows,
    .summary = GuardSummary,
    .bytes = GuardBytes,
    // Every table but the IAT entries' (import slots) lists code.
    .code = [](const PartQuery& q, size_t row) -> std::optional<uint32_t> {
      const GuardTable& t = GuardOf(q.parts, q.part.arg);
      // The IAT table is recognised by its address within loadConfig, so it yields no code row.
      if (&t == &q.parts.loadConfig.guardAddressTakenIat || row >= t.rvas.size()) return std::nullopt;
      return t.rvas[row];
    },
};

void List(const PartKind& self, const DirectoryParts& d, PartList& out) {
  if (d.loadConfig.end == LoadConfig::kNone) return;
  // Adds the Load Config part, then one child for each guard table the walk found, with the
  // child's index in kGuardTables as its arg and its RVA count in the label.
  const int lc = out.Add(self, "Load Config");
  for (size_t i = 0; i < kGuardTables.size(); ++i) {
    const GuardTable& t = d.loadConfig.*(kGuardTables[i].table);
    if (t.end != GuardTable::kNone)
      out.Add(kGuardTable, std::string(kGuardTables[i].label) + " (" + Dec(t.rvas.size()) + ")", lc, i);
  }
}

PartRows Rows(const PartQuery& q) {
  PartRows rows;
  const LoadConfig& lc = q.parts.loadConfig;
  for (size_t i = 0; i < kLoadConfigFieldCount; ++i) {
    // Fields are listed in field order, so the rows skip absent fields rather than showing blanks.
    if (!lc.values[i]) continue;  // beyond its Size or the file: absent
    rows.push_back({LoadConfigFieldOf(static_cast<LoadConfigField>(i)).name, FieldText(lc, i, Named)});
  }
  return rows;
}

PartFields Summary(const PartQuery& q) {
  const LoadConfig& lc = q.parts.loadConfig;
  PartFields f = DirectoryPlace(lc.directoryRva, lc.directorySize, lc.fileOffset);
  f.push_back({"Form", lc.pe64 ? "PE64" : "PE32"});
  f.push_back({"End", LoadConfigEndText(lc.end)});
  if (lc.sizeExceedsDirectory) f.push_back({"Note", "Size exceeds the directory's size"});
  return f;
}

PartBytes Bytes(const PartQuery& q) {
  const LoadConfig& lc = q.parts.loadConfig;
  const auto& size = lc[LoadConfigField::Size];
  // Uses the structure's own Size field when present, and otherwise the directory's size.
  return {lc.fileOffset, size ? *size : lc.directorySize};
}

void DumpGuardTable(const PartLine& line, const char* label, const GuardTable& t) {
  // A table the walk did not find prints nothing, not even its header line.
  if (t.end == GuardTable::kNone) return;
  DumpField(line, label, Dec(t.rvas.size()) + " " + GuardTableEndText(t.end));
  line.BeginTable(1);
  for (size_t i = 0; i < t.rvas.size(); ++i)
    if (!line.Row({"", H32(t.rvas[i]), i < t.flags.size() ? H8(t.flags[i]) : ""})) break;
  line.EndTable();
}

void Dump(const CPeParser&, const DirectoryParts& d, const PartLine& line) {
  const LoadConfig& lc = d.loadConfig;
  if (lc.end == LoadConfig::kNone) return;
  line({"[Load Config]"});
  // Prints the present fields first, then the size note and the end state, then the guard tables
  // in kGuardTables order under their dump labels.
  for (size_t i = 0; i < kLoadConfigFieldCount; ++i) {
    if (!lc.values[i]) continue;
    DumpField(line, LoadConfigFieldOf(static_cast<LoadConfigField>(i)).name, FieldText(lc, i, DumpNamed));
  }
  if (lc.sizeExceedsDirectory) DumpField(line, "Note", "Size exceeds the directory's size");
  if (lc.end != LoadConfig::kComplete) DumpField(line, "End", LoadConfigEndText(lc.end));
  for (const GuardTableInfo& g : kGuardTables) DumpGuardTable(line, g.dumpLabel, lc.*(g.table));
}

}  // namespace

// kFieldColumns, because the rows are name and value pairs rather than a table of entries.
extern const PartKind kLoadConfigPart{
    .directory = DirectoryIndex::kLoadConfig,
    .columns = kFieldColumns,
    .list = List,
    .rows = Rows,
    .summary = Summary,
    .bytes = Bytes,
    .dump = Dump,
};
