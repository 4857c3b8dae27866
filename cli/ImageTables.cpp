/*
 * Reads the import and export tables of a PE image into plain values, each walk starting at the
 * file offset its directory getter gives. Every RVA is mapped to a file offset through the parser,
 * and an offset of 0 is taken as "not in the file", leaving the matching optional empty.
 */
#include "ImageTables.h"

#include <algorithm>
#include <cstring>

#include "NameReader.h"
#include "PeParser.h"

namespace {

std::optional<std::string> NameAt(CPeParser& parser, NameReader& names, uint32_t rva) {
  // An RVA the parser cannot place in the file maps to 0, which yields nothing rather than a name.
  const uint32_t foa = parser.RvaToFoa(rva);
  if (foa == 0) return std::nullopt;
  return std::string(names.At(foa));
}

}  // namespace

std::vector<ImportedDll> ImportsOf(CPeParser& parser) {
  std::vector<ImportedDll> dlls;
  if (!parser.HoldsPeImage()) return dlls;
  const uint32_t dir = parser.GetImportDirectory();
  if (dir == 0) return dlls;
  const ImageBytes& image = parser.Bytes();
  const bool pe64 = parser.GetKind() == PE_64;
  const uint64_t entrySize = pe64 ? 8 : 4;
  const uint64_t ordinalFlag = pe64 ? 0x8000000000000000ull : 0x80000000u;
  NameReader names(image);
  // Decremented by every thunk read, across all descriptors, so the entries walked never exceed
  // what the file could hold: a 4,096-byte PE32 file allows 1,024 in all.
  uint64_t entriesLeft = image.size() / entrySize;  // shared by all thunk lists

  for (uint64_t off = dir;; off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto d = image.Value<IMAGE_IMPORT_DESCRIPTOR>(off);
    if (!d || d->Name == 0) break;
    ImportedDll& dll = dlls.emplace_back();
    dll.descriptor = *d;
    dll.dll = NameAt(parser, names, d->Name);

    // The lookup table is preferred; a descriptor with neither table keeps its DLL name but gets
    // no functions.
    const uint32_t a = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
    const uint32_t first = a == 0 ? 0 : parser.RvaToFoa(a);
    if (first == 0) continue;
    for (uint64_t k = 0; entriesLeft > 0; ++k, --entriesLeft) {
      const uint64_t at = first + entrySize * k;
      std::optional<uint64_t> v;
      if (pe64)
        v = image.Value<uint64_t>(at);
      else if (const auto v32 = image.Value<uint32_t>(at))
        v = *v32;
      if (!v || *v == 0) break;
      ImportedFunction& f = dll.functions.emplace_back();
      f.rva = static_cast<uint32_t>(a + entrySize * k);
      f.value = *v;
      if (*v & ordinalFlag) {
        f.ordinal = static_cast<uint16_t>(*v & 0xFFFF);
        continue;
      }
      // Otherwise the value is the RVA of a hint and a name; the name is read only when the 2-byte
      // hint itself could be read.
      const uint64_t foa = parser.RvaToFoa64(*v);
      if (foa == 0) continue;
      f.hint = image.Value<uint16_t>(foa);
      if (f.hint) f.name = std::string(names.At(foa + sizeof(uint16_t)));
    }
  }
  return dlls;
}

std::optional<ExportTable> ExportsOf(CPeParser& parser) {
  if (!parser.HoldsPeImage()) return std::nullopt;
  const uint32_t dir = parser.GetExportDirectory();
  if (dir == 0) return std::nullopt;
  const ImageBytes& image = parser.Bytes();
  const auto ed = image.Value<IMAGE_EXPORT_DIRECTORY>(dir);
  if (!ed) return std::nullopt;
  ExportTable table;
  table.directory = *ed;
  NameReader names(image);
  table.dll = NameAt(parser, names, ed->Name);

  const uint32_t namesAt = ed->NumberOfNames == 0 ? 0 : parser.RvaToFoa(ed->AddressOfNames);
  const uint32_t ordinalsAt = ed->NumberOfNames == 0 ? 0 : parser.RvaToFoa(ed->AddressOfNameOrdinals);
  if (namesAt == 0 || ordinalsAt == 0) return table;
  // Only names whose entries in both tables fit in the file are taken; the unchecked reads below
  // rely on i staying under this count.
  const uint64_t count = std::min(image.Fit<uint32_t>(namesAt, ed->NumberOfNames),
                                  image.Fit<uint16_t>(ordinalsAt, ed->NumberOfNames));
  // A 16-bit index addresses at most 65,536 functions; each keeps the last
  // name (in table order) that carries it, as the exports page lists them.
  constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<uint32_t> slot(65536, kEmpty);
  // A later name for the same function index overwrites an earlier one: names 0 and 3 both giving
  // index 5 leave slot[5] = 3.
  for (uint64_t i = 0; i < count; ++i) slot[*image.Value<uint16_t>(ordinalsAt + 2 * i)] = static_cast<uint32_t>(i);

  const uint32_t functionsAt = ed->NumberOfFunctions == 0 ? 0 : parser.RvaToFoa(ed->AddressOfFunctions);
  for (uint32_t x = 0; x < slot.size(); ++x) {
    if (slot[x] == kEmpty) continue;
    ExportedName& e = table.names.emplace_back();
    // Ordinal is Base plus index, so Base 1 and index 5 give ordinal 6; rows come out in index
    // order.
    e.ordinal = ed->Base + x;
    if (functionsAt != 0 && x < ed->NumberOfFunctions) e.functionRva = image.Value<uint32_t>(functionsAt + 4ull * x);
    e.nameRva = *image.Value<uint32_t>(namesAt + 4 * uint64_t(slot[x]));
    e.name = NameAt(parser, names, e.nameRva);
  }
  return table;
}
