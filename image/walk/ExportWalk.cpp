#include "walk/ExportWalk.h"

#include <algorithm>
#include <vector>

#include "walk/NameReader.h"
#include "walk/OutputBound.h"
#include "format/PeParser.h"

// A 16-bit function index addresses at most 65,536 slots, so one table of that
// many entries stands for the slots whatever NumberOfFunctions claims; each
// holds the last name (in table order) that carries its index. An index at or
// past NumberOfFunctions breaks the format, yet its row still shows: its
// ordinal is Base + index and its name is real, and hiding a name is what a
// hostile file would want. Name and ordinal tables are read as far as both lie
// in the file; a table that no section holds gives no names.
//
// The address table is read the same way, up to NumberOfFunctions slots but
// never more than the file holds 4-byte entries (a count of 2^32 over a zero
// tail stays linear in the file) nor past index 0xFFFF: an importer reaches a
// function by a 16-bit ordinal or through a 16-bit name index, so a slot
// beyond that is no export. The walk stops at the first slot that is not
// placed. A slot of RVA 0 is unused: no export. A slot whose RVA lies inside
// the export directory's range is a forwarder, and its text is read with the
// names' budget. The rows kept, names and functions, cost at most the output
// bound: a walk that reaches it keeps no more (`cut`).
namespace {

uint64_t TextBytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

void AddFunctions(const CPeParser& parser, const IMAGE_DATA_DIRECTORY& entry, NameReader& names, RowBudget& kept,
                  ExportTable& table) {
  const IMAGE_EXPORT_DIRECTORY& ed = table.fields;
  const auto forwarder = [&](const std::optional<uint32_t>& rva) -> std::optional<std::string> {
    if (!rva || *rva < entry.VirtualAddress || *rva - entry.VirtualAddress >= entry.Size) return std::nullopt;
    return names.AtRva(parser, *rva);
  };
  // Keeps a function while the bound allows.
  const auto keep = [&](ExportFunction&& f) {
    if (!kept.Keep(TextBytes(f.name) + TextBytes(f.forwarder))) {
      table.cut = true;
      return false;
    }
    table.functions.push_back(std::move(f));
    return true;
  };
  const auto named = [&](const ExportName& n) {
    ExportFunction f;
    f.ordinal = n.ordinal;
    f.index = n.index;
    f.functionRva = n.functionRva;
    f.nameRva = n.nameRva;
    f.name = n.name;
    f.forwarder = forwarder(n.functionRva);
    return keep(std::move(f));
  };
  constexpr uint64_t kReachable = 0x10000;
  const uint64_t slots =
      std::min({uint64_t{ed.NumberOfFunctions}, parser.Bytes().size() / sizeof(uint32_t) + 1, kReachable});
  size_t j = 0;  // the next name, in index order
  for (uint64_t i = 0; i < slots; ++i) {
    const auto rva = parser.ValueAtRva<uint32_t>(ed.AddressOfFunctions + 4 * i);
    if (!rva) break;
    if (j < table.names.size() && table.names[j].index == i) {
      if (!named(table.names[j++])) return;
      continue;
    }
    if (*rva == 0) continue;
    ExportFunction f;
    f.index = static_cast<uint32_t>(i);
    f.ordinal = ed.Base + f.index;
    f.functionRva = *rva;
    f.forwarder = forwarder(f.functionRva);
    if (!keep(std::move(f))) return;
  }
  // Names whose slot was not read: past NumberOfFunctions or past the table's end.
  for (; j < table.names.size(); ++j)
    if (!named(table.names[j])) return;
}

}  // namespace

std::optional<ExportTable> Exports(const CPeParser& parser) {
  if (!parser.HoldsPeImage()) return std::nullopt;
  const auto entry = parser.DirectoryEntry(DirectoryIndex::kExport);
  if (!entry || entry->VirtualAddress == 0) return std::nullopt;
  IMAGE_EXPORT_DIRECTORY ed{};
  const auto dir = parser.ReadRva(entry->VirtualAddress, &ed, sizeof ed);
  if (!dir) return std::nullopt;
  const ImageBytes& image = parser.Bytes();

  ExportTable table;
  table.offset = *dir;
  table.fields = ed;
  NameReader names(image);
  RowBudget kept(image);
  table.dllName = names.AtRva(parser, ed.Name);
  if (ed.NumberOfNames == 0) {
    AddFunctions(parser, *entry, names, kept, table);
    return table;
  }
  // Tables are read by RVA, as the loader reads them (zeros past a section's
  // raw data), up to the first entry that is not placed or not in the file;
  // never more entries than the file has bytes, whatever lies in zero tails.
  const uint64_t count = std::min<uint64_t>(ed.NumberOfNames, image.size() / sizeof(uint16_t) + 1);

  constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<uint32_t> slot(65536, kEmpty);  // slot x: the name i that carries index x
  std::vector<uint32_t> nameRvas;
  for (uint64_t i = 0; i < count; ++i) {
    const auto nameRva = parser.ValueAtRva<uint32_t>(ed.AddressOfNames + 4 * i);
    const auto index = parser.ValueAtRva<uint16_t>(ed.AddressOfNameOrdinals + 2 * i);
    if (!nameRva || !index) break;
    nameRvas.push_back(*nameRva);
    slot[*index] = static_cast<uint32_t>(i);
  }

  table.names.reserve(std::min<uint64_t>(count, slot.size()));
  for (uint32_t x = 0; x < slot.size(); ++x) {
    if (slot[x] == kEmpty) continue;
    ExportName e;
    e.index = static_cast<uint16_t>(x);
    e.ordinal = ed.Base + x;
    e.nameRva = nameRvas[slot[x]];
    if (x < ed.NumberOfFunctions) e.functionRva = parser.ValueAtRva<uint32_t>(ed.AddressOfFunctions + 4 * uint64_t(x));
    e.name = names.AtRva(parser, e.nameRva);
    if (!kept.Keep(TextBytes(e.name))) {
      table.cut = true;
      break;
    }
    table.names.push_back(std::move(e));
  }
  AddFunctions(parser, *entry, names, kept, table);
  return table;
}
