#include "walk/ImportWalk.h"

#include "walk/NameReader.h"
#include "format/PeParser.h"

namespace {

uint32_t ArrayRva(const IMAGE_IMPORT_DESCRIPTOR& d) {
  return d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
}

// One thunk entry of 4 or 8 bytes, when it lies in the file.
std::optional<uint64_t> ThunkAt(const ImageBytes& image, uint64_t at, uint64_t size) {
  if (size == 8) return image.Value<uint64_t>(at);
  if (const auto v = image.Value<uint32_t>(at)) return *v;
  return std::nullopt;
}

}  // namespace

std::vector<ImportDescriptor> ImportDescriptors(CPeParser& parser) {
  std::vector<ImportDescriptor> out;
  const PeForm* form = parser.Form();
  if (!parser.HoldsPeImage()) return out;
  const uint32_t dir = parser.GetImportDirectory();
  if (dir == 0) return out;
  const ImageBytes& image = parser.Bytes();
  NameReader names(image);
  // Entries the whole table may still list: as many as the file could hold.
  uint64_t entriesLeft = image.size() / form->thunkSize;

  for (uint64_t off = dir;; off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto d = image.Value<IMAGE_IMPORT_DESCRIPTOR>(off);
    if (!d || d->Name == 0) break;
    ImportDescriptor& desc = out.emplace_back();
    desc.offset = off;
    desc.fields = *d;
    if (const uint32_t foa = parser.RvaToFoa(d->Name)) desc.dllName = std::string(names.At(foa));

    const uint32_t a = ArrayRva(*d);
    const uint64_t first = a == 0 ? 0 : parser.RvaToFoa(a);
    if (first == 0) continue;
    for (uint64_t k = 0, at = first; entriesLeft > 0; ++k, at += form->thunkSize, --entriesLeft) {
      const std::optional<uint64_t> v = ThunkAt(image, at, form->thunkSize);
      if (!v || *v == 0) break;
      ImportThunk& t = desc.thunks.emplace_back();
      t.rva = static_cast<uint32_t>(a + form->thunkSize * k);
      t.value = *v;
      if (*v & form->ordinalFlag) {
        t.ordinal = static_cast<uint16_t>(*v & 0xFFFF);
        continue;
      }
      const uint64_t foa = parser.RvaToFoa64(*v);
      if (foa == 0) continue;
      if (const auto hint = image.Value<uint16_t>(foa)) {
        t.hint = *hint;
        t.name = std::string(names.At(foa + sizeof(uint16_t)));
      }
    }
  }
  return out;
}
