/*
 * Reads the IMAGE_EXPORT_DIRECTORY at the RVA given by the data directory's export entry and turns
 * each of its nine fields into the page's label and its Hex32 text; only the structure itself must
 * be readable, and the entry's Size is not consulted.
 */
#include "text/ExportDirectoryFields.h"

#include "format/PeParser.h"

std::vector<ExportDirectoryField> ExportDirectoryFieldsOf(const CPeParser& parser) {
  std::vector<ExportDirectoryField> out;
  if (!parser.HoldsPeImage()) return out;
  const auto entry = parser.DirectoryEntry(DirectoryIndex::kExport);
  if (!entry || entry->VirtualAddress == 0) return out;
  // A failed read at this RVA leaves the list empty, not partly filled.
  const auto ed = parser.ValueAtRva<IMAGE_EXPORT_DIRECTORY>(entry->VirtualAddress);
  if (!ed) return out;
  const auto hex = CPeParser::Hex32;
  using N = ExportDirectoryFieldName;
  out = {
      {N::kCharacteristics, "Characteristics", hex(ed->Characteristics)},
      {N::kTimeDateStamp, "TimeDateStamp", hex(ed->TimeDateStamp)},
      {N::kName, "nName", hex(ed->Name)},
      {N::kBase, "nBase", hex(ed->Base)},
      {N::kNumberOfFunctions, "NumOfFunctions", hex(ed->NumberOfFunctions)},
      {N::kNumberOfNames, "NumOfNames", hex(ed->NumberOfNames)},
      {N::kAddressOfFunctions, "AddrOfFunctions", hex(ed->AddressOfFunctions)},
      {N::kAddressOfNames, "AddrOfNames", hex(ed->AddressOfNames)},
      {N::kAddressOfNameOrdinals, "AddrOfNameOrder", hex(ed->AddressOfNameOrdinals)},
  };
  return out;
}
