/*
 * Walks the delay-load import directory, handing each descriptor and then each of its name-table
 * entries to a DelayImportVisitor, and returns how the walk ended. FieldRva turns every descriptor
 * and entry value into an RVA whichever form the descriptor uses. The number of descriptors is
 * capped by the file's size over the descriptor size, and entries across all descriptors by the
 * file's size over the pointer size. The keeping overload wraps the walk in a visitor that stores
 * rows until its RowBudget refuses one.
 */
#include "walk/DelayImportWalk.h"

#include <iterator>

#include "format/EnumText.h"
#include "walk/NameReader.h"
#include "walk/OutputBound.h"
#include "walk/RvaReader.h"

namespace {

// A descriptor field as an RVA: itself in the RVA form, VA - ImageBase in the old one.
std::optional<uint32_t> FieldRva(const RvaReader& reader, bool rvaBased, uint64_t value) {
  // Zero means the field is absent in either form.
  if (value == 0) return std::nullopt;
  if (rvaBased) return static_cast<uint32_t>(value);
  // Old form: the VA less the image base, or nothing when VaToRva cannot convert it.
  return reader.VaToRva(value);
}

}  // namespace

DelayImportTable WalkDelayImports(const CPeParser& parser, DelayImportVisitor& visitor) {
  DelayImportTable table;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kDelayImport);
  if (!dir) return table;
  table.directoryRva = dir->rva;
  table.directorySize = dir->size;
  table.fileOffset = dir->offset;
  const ImageBytes& image = parser.Bytes();
  NameReader names(image);
  const uint64_t step = reader.PointerSize();
  // Name-table entries with this bit set import by ordinal.
  const uint64_t ordinalFlag = parser.Form()->ordinalFlag;
  // Shared by every descriptor's name table; once spent, later descriptors get no entries.
  uint64_t entriesLeft = image.size() / step;
  const uint64_t maxDescriptors = image.size() / sizeof(IMAGE_DELAYLOAD_DESCRIPTOR);

  // Stays only when maxDescriptors run out with no terminator and no other end.
  table.end = DelayImportTable::kBudget;
  for (uint64_t i = 0; i < maxDescriptors; ++i) {
    const uint64_t rva = uint64_t(dir->rva) + i * sizeof(IMAGE_DELAYLOAD_DESCRIPTOR);
    const auto off = reader.Offset(rva);
    const auto d = reader.Value<IMAGE_DELAYLOAD_DESCRIPTOR>(rva);
    if (!off || !d) {
      table.end = DelayImportTable::kPastFile;
      break;
    }
    // The terminating descriptor; it is not handed to the visitor.
    if (d->DllNameRVA == 0) {
      table.end = DelayImportTable::kComplete;
      break;
    }
    DelayImportDescriptor desc;
    desc.fileOffset = *off;
    desc.fields = *d;
    desc.rvaBased = (d->Attributes & DELAYLOAD_RVA_BASED) != 0;
    if (const auto nameRva = FieldRva(reader, desc.rvaBased, d->DllNameRVA)) desc.dllName = names.AtRva(parser, *nameRva);
    // A false answer skips this descriptor's name table, ends the walk with kBound, and still
    // calls EndDescriptor.
    bool go = visitor.Descriptor(desc);

    const auto int_ = FieldRva(reader, desc.rvaBased, d->ImportNameTableRVA);
    const auto iat = FieldRva(reader, desc.rvaBased, d->ImportAddressTableRVA);
    // Ends when the visitor refuses, the descriptor has no name table, or the shared entry count
    // is spent.
    for (uint64_t k = 0; go && int_ && entriesLeft > 0; ++k, --entriesLeft) {
      const uint64_t at = uint64_t(*int_) + k * step;
      const auto v = reader.Pointer(at);
      // A zero entry ends the table; an entry outside the file ends it too.
      if (!v || *v == 0) break;
      DelayImportFunction f;
      f.rva = static_cast<uint32_t>(at);
      f.value = *v;
      // The IAT slot at the same index; absent when the descriptor has no IAT or the slot is not
      // in the file.
      if (iat) f.iatValue = reader.Pointer(uint64_t(*iat) + k * step);
      if (*v & ordinalFlag) {
        // The low 16 bits: an entry of 0x80000000 | 0x1A gives ordinal 0x1A when the flag is that
        // high bit.
        f.ordinal = static_cast<uint16_t>(*v & 0xFFFF);
      } else {
        // The entry value is itself converted as an RVA or a VA, following the descriptor's form.
        const auto byName = FieldRva(reader, desc.rvaBased, *v);
        // IMAGE_IMPORT_BY_NAME: a 2-byte hint and then the name, which is why the name is read at
        // the RVA plus 2.
        const auto hint = byName ? reader.Value<uint16_t>(*byName) : std::nullopt;
        if (hint) {
          f.hint = *hint;
          // With the hint read but the name not placed, name is an empty string rather than
          // absent.
          f.name = names.AtRva(parser, uint64_t(*byName) + 2).value_or(std::string());
        }
      }
      go = visitor.Function(f);
    }
    visitor.EndDescriptor();
    if (!go) {
      table.end = DelayImportTable::kBound;
      break;
    }
  }
  return table;
}

DelayImportTable WalkDelayImports(const CPeParser& parser) {
  // Keeps each row while the rows kept cost less than the output bound.
  class Keeper : public DelayImportVisitor {
   public:
    explicit Keeper(const ImageBytes& image) : m_budget(image) {}
    bool Descriptor(const DelayImportDescriptor& d) override {
      // A refused row ends the walk and is not kept.
      if (!m_budget.Keep(d.dllName ? d.dllName->size() : 0)) return false;
      kept.push_back(d);
      return true;
    }
    bool Function(const DelayImportFunction& f) override {
      if (!m_budget.Keep(f.name ? f.name->size() : 0)) return false;
      // kept is never empty here: Function only runs after Descriptor returned true, which pushed
      // a descriptor.
      kept.back().functions.push_back(f);
      return true;
    }
    std::vector<DelayImportDescriptor> kept;

   private:
    RowBudget m_budget;
  } keeper(parser.Bytes());
  DelayImportTable table = WalkDelayImports(parser, keeper);
  // The rows move into the table; the walk itself leaves descriptors empty.
  table.descriptors = std::move(keeper.kept);
  return table;
}

const char* DelayImportEndText(DelayImportTable::End end) {
  // Entries follow the End enum in order, and the static_assert below checks the count.
  static constexpr const char* kTexts[] = {"none", "complete", "past file", "budget", kOutputBoundText};
  static_assert(std::size(kTexts) == DelayImportTable::kBound + 1);
  return EnumText(end, kTexts);
}
