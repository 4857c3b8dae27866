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
  const uint32_t dir = parser.GetExportDirectory();
  if (dir == 0) return std::nullopt;
  const ImageBytes& image = parser.Bytes();
  const auto ed = image.Value<IMAGE_EXPORT_DIRECTORY>(dir);
  if (!ed) return std::nullopt;

  ExportTable table;
  table.offset = dir;
  table.fields = *ed;
  NameReader names(image);
  if (const uint32_t foa = parser.RvaToFoa(ed->Name)) table.dllName = std::string(names.At(foa));
  if (ed->NumberOfNames == 0) return table;
  const uint32_t namesAt = parser.RvaToFoa(ed->AddressOfNames);
  const uint32_t ordinalsAt = parser.RvaToFoa(ed->AddressOfNameOrdinals);
  if (namesAt == 0 || ordinalsAt == 0) return table;
  const uint64_t count =
      std::min(image.Fit<uint32_t>(namesAt, ed->NumberOfNames), image.Fit<uint16_t>(ordinalsAt, ed->NumberOfNames));

  constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<uint32_t> slot(65536, kEmpty);  // slot x: the name i that carries index x
  for (uint64_t i = 0; i < count; ++i) slot[*image.Value<uint16_t>(ordinalsAt + 2 * i)] = static_cast<uint32_t>(i);

  const uint32_t functionsAt = parser.RvaToFoa(ed->AddressOfFunctions);
  table.names.reserve(std::min<uint64_t>(count, slot.size()));
  for (uint32_t x = 0; x < slot.size(); ++x) {
    if (slot[x] == kEmpty) continue;
    ExportName& e = table.names.emplace_back();
    e.index = static_cast<uint16_t>(x);
    e.ordinal = ed->Base + x;
    e.nameRva = *image.Value<uint32_t>(namesAt + 4 * uint64_t(slot[x]));
    if (functionsAt != 0 && x < ed->NumberOfFunctions)
      if (const auto f = image.Value<uint32_t>(functionsAt + 4 * uint64_t(x))) e.functionRva = *f;
    if (const uint32_t foa = parser.RvaToFoa(e.nameRva)) e.name = std::string(names.At(foa));
  }
  return table;
}
