#include "walk/ExportWalk.h"

#include <vector>

#include "walk/NameReader.h"
#include "format/PeParser.h"

// A 16-bit function index addresses at most 65,536 slots, so one table of that
// many entries stands for the slots whatever NumberOfFunctions claims; each
// holds the last name (in table order) that carries its index. An index at or
// past NumberOfFunctions breaks the format, yet its row still shows: its
// ordinal is Base + index and its name is real, and hiding a name is what a
// hostile file would want. Name and ordinal tables are read as far as both lie
// in the file; a table that no section holds gives no names.
std::optional<ExportTable> Exports(CPeParser& parser) {
  if (!parser.HoldsPeImage()) return std::nullopt;
  const auto entry = parser.DirectoryEntry(0);
  if (!entry || entry->VirtualAddress == 0) return std::nullopt;
  IMAGE_EXPORT_DIRECTORY ed{};
  const auto dir = parser.ReadRva(entry->VirtualAddress, &ed, sizeof ed);
  if (!dir) return std::nullopt;
  const ImageBytes& image = parser.Bytes();

  ExportTable table;
  table.offset = *dir;
  table.fields = ed;
  NameReader names(image);
  table.dllName = names.AtRva(parser, ed.Name);
  if (ed.NumberOfNames == 0) return table;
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
    ExportName& e = table.names.emplace_back();
    e.index = static_cast<uint16_t>(x);
    e.ordinal = ed.Base + x;
    e.nameRva = nameRvas[slot[x]];
    if (x < ed.NumberOfFunctions) e.functionRva = parser.ValueAtRva<uint32_t>(ed.AddressOfFunctions + 4 * uint64_t(x));
    e.name = names.AtRva(parser, e.nameRva);
  }
  return table;
}
