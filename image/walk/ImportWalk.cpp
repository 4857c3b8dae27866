#include "walk/ImportWalk.h"

#include "walk/NameReader.h"
#include "walk/OutputBound.h"
#include "format/PeParser.h"

namespace {

// The array of names: OriginalFirstThunk, or FirstThunk when that is 0 or,
// as the loader takes it, points outside the image.
uint32_t ArrayRva(const CPeParser& parser, const IMAGE_IMPORT_DESCRIPTOR& d) {
  return d.OriginalFirstThunk != 0 && parser.RvaToOffset(d.OriginalFirstThunk) ? d.OriginalFirstThunk : d.FirstThunk;
}

// One thunk entry of 4 or 8 bytes as the loader sees it (zeros in a virtual
// tail), when it is placed and lies in the file.
std::optional<uint64_t> ThunkAt(const CPeParser& parser, uint64_t rva, uint64_t size) {
  if (size == 8) return parser.ValueAtRva<uint64_t>(rva);
  if (const auto v = parser.ValueAtRva<uint32_t>(rva)) return *v;
  return std::nullopt;
}

}  // namespace

// Everything is read by RVA, as the loader reads it: a table in the headers is
// found there, bytes past a section's raw data are zeros (a descriptor or a
// thunk there ends its table, a name there is empty).
void WalkImports(const CPeParser& parser, ImportVisitor& visitor) {
  const PeForm* form = parser.Form();
  if (!parser.HoldsPeImage()) return;
  const auto entry = parser.DirectoryEntry(DirectoryIndex::kImport);
  if (!entry || entry->VirtualAddress == 0) return;
  const ImageBytes& image = parser.Bytes();
  NameReader names(image);
  // Descriptors and entries the whole table may still list: as many as the
  // file could hold (sections may share raw data, so RVAs alone do not bound them).
  uint64_t descriptorsLeft = image.size() / sizeof(IMAGE_IMPORT_DESCRIPTOR) + 1;
  uint64_t entriesLeft = image.size() / form->thunkSize;

  for (uint64_t rva = entry->VirtualAddress; descriptorsLeft > 0; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR), --descriptorsLeft) {
    IMAGE_IMPORT_DESCRIPTOR d{};
    const auto offset = parser.ReadRva(rva, &d, sizeof d);
    if (!offset || d.Name == 0) break;
    ImportDescriptor desc;
    desc.offset = *offset;
    desc.fields = d;
    desc.dllName = names.AtRva(parser, d.Name);
    bool go = visitor.Descriptor(desc);

    const uint32_t a = ArrayRva(parser, d);
    for (uint64_t k = 0, at = a; go && a != 0 && entriesLeft > 0; ++k, at += form->thunkSize, --entriesLeft) {
      const std::optional<uint64_t> v = ThunkAt(parser, at, form->thunkSize);
      if (!v || *v == 0) break;
      ImportThunk t;
      t.rva = static_cast<uint32_t>(a + form->thunkSize * k);
      t.value = *v;
      if (*v & form->ordinalFlag) {
        t.ordinal = static_cast<uint16_t>(*v & 0xFFFF);
      } else if (const auto hint = parser.ValueAtRva<uint16_t>(*v)) {
        t.hint = *hint;
        t.name = names.AtRva(parser, *v + sizeof(uint16_t)).value_or(std::string());
      }
      go = visitor.Thunk(t);
    }
    visitor.EndDescriptor();
    if (!go) return;
  }
}

std::vector<ImportDescriptor> ImportDescriptors(const CPeParser& parser) {
  // Keeps each row while the rows kept cost less than the output bound.
  class Keeper : public ImportVisitor {
   public:
    explicit Keeper(const ImageBytes& image) : m_budget(image) {}
    bool Descriptor(const ImportDescriptor& d) override {
      if (!Keep(d.dllName ? d.dllName->size() : 0)) return false;
      out.push_back(d);
      return true;
    }
    bool Thunk(const ImportThunk& t) override {
      if (!Keep(t.name ? t.name->size() : 0)) return false;
      out.back().thunks.push_back(t);
      return true;
    }
    std::vector<ImportDescriptor> out;

   private:
    bool Keep(uint64_t bytes) {
      if (m_budget.Keep(bytes)) return true;
      if (!out.empty()) out.back().cut = true;
      return false;
    }
    RowBudget m_budget;
  } keeper(parser.Bytes());
  WalkImports(parser, keeper);
  return std::move(keeper.out);
}
