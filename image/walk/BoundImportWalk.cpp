/*
 * Reads the bound import table that a data directory points to into descriptors, each followed in
 * memory by its forwarder references. Records are fetched one after another by RVA, names are
 * resolved relative to the directory's start, and the reason the walk stopped is kept in
 * table.end.
 */
#include "walk/BoundImportWalk.h"

#include <iterator>

#include "format/DirectoryStructs.h"
#include "format/EnumText.h"
#include "walk/NameReader.h"
#include "walk/RvaReader.h"

BoundImportTable WalkBoundImports(const CPeParser& parser) {
  BoundImportTable table;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kBoundImport);
  if (!dir) return table;
  table.directoryRva = dir->rva;
  table.directorySize = dir->size;
  table.fileOffset = dir->offset;
  const ImageBytes& image = parser.Bytes();
  NameReader names(image);
  const auto nameAt = [&](uint16_t offset) { return names.AtRva(parser, uint64_t(dir->rva) + offset); };

  // Descriptors and references are 8 bytes each and follow one another.
  uint64_t records = image.size() / sizeof(IMAGE_BOUND_IMPORT_DESCRIPTOR);
  uint64_t rva = dir->rva;
  const auto next = [&]() -> std::optional<IMAGE_BOUND_IMPORT_DESCRIPTOR> {
    const auto v = reader.Value<IMAGE_BOUND_IMPORT_DESCRIPTOR>(rva);
    // The RVA advances even when the read fails; the caller then reports the failure and stops.
    rva += sizeof(IMAGE_BOUND_IMPORT_DESCRIPTOR);
    return v;
  };
  table.end = BoundImportTable::kComplete;
  for (;;) {
    if (records-- == 0) {
      table.end = BoundImportTable::kBudget;
      break;
    }
    const uint64_t at = rva;
    const auto d = next();
    if (!d) {
      table.end = BoundImportTable::kPastFile;
      break;
    }
    // The all-zero descriptor ends the table, leaving the kComplete set before the loop.
    if (d->TimeDateStamp == 0 && d->OffsetModuleName == 0 && d->NumberOfModuleForwarderRefs == 0) break;
    BoundImportDescriptor& desc = table.descriptors.emplace_back();
    // Zero when the descriptor's RVA maps to no file offset.
    desc.fileOffset = reader.Offset(at).value_or(0);
    desc.timeDateStamp = d->TimeDateStamp;
    desc.offsetModuleName = d->OffsetModuleName;
    desc.numberOfModuleForwarderRefs = d->NumberOfModuleForwarderRefs;
    desc.moduleName = nameAt(d->OffsetModuleName);
    // References take the records right after their descriptor and draw on the same cap. A cut
    // here keeps the descriptor and the references read so far.
    for (uint16_t k = 0; k < d->NumberOfModuleForwarderRefs; ++k) {
      if (records-- == 0) {
        table.end = BoundImportTable::kBudget;
        return table;
      }
      const auto r = reader.Value<IMAGE_BOUND_FORWARDER_REF>(rva);
      rva += sizeof(IMAGE_BOUND_FORWARDER_REF);
      if (!r) {
        table.end = BoundImportTable::kPastFile;
        return table;
      }
      BoundForwarderRef& f = desc.forwarders.emplace_back();
      f.timeDateStamp = r->TimeDateStamp;
      f.offsetModuleName = r->OffsetModuleName;
      f.reserved = r->Reserved;
      f.moduleName = nameAt(r->OffsetModuleName);
    }
  }
  return table;
}

const char* BoundImportEndText(BoundImportTable::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "past file", "budget"};
  static_assert(std::size(kTexts) == BoundImportTable::kBudget + 1);
  return EnumText(end, kTexts);
}
