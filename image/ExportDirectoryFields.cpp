/*
 * Reads the export directory at the file offset that GetExportDirectory gives, and turns its nine
 * fields into Hex32 text, each with a control id.
 */
#include "ExportDirectoryFields.h"

#include "PeParser.h"

std::vector<ExportDirectoryField> ExportDirectoryFieldsOf(CPeParser& parser) {
  std::vector<ExportDirectoryField> out;
  if (!parser.HoldsPeImage()) return out;
  const uint32_t dir = parser.GetExportDirectory();
  // 0 means the image has no export directory; otherwise dir is used directly as an offset into
  // the mapping.
  if (dir == 0) return out;
  const auto* ed = parser.Bytes().At<IMAGE_EXPORT_DIRECTORY>(dir);
  if (ed == nullptr) return out;
  const auto hex = CPeParser::Hex32;
  // The ids do not follow the struct: Characteristics takes 1043, and the rest run from 1035 to
  // 1042.
  out = {
      {1043, "Characteristics", hex(ed->Characteristics)},
      {1035, "TimeDateStamp", hex(ed->TimeDateStamp)},
      {1036, "nName", hex(ed->Name)},
      {1037, "nBase", hex(ed->Base)},
      {1038, "NumOfFunctions", hex(ed->NumberOfFunctions)},
      {1039, "NumOfNames", hex(ed->NumberOfNames)},
      {1040, "AddrOfFunctions", hex(ed->AddressOfFunctions)},
      {1041, "AddrOfNames", hex(ed->AddressOfNames)},
      {1042, "AddrOfNameOrder", hex(ed->AddressOfNameOrdinals)},
  };
  return out;
}

const std::vector<int>& ExportDirectoryFieldIds() {
  // Must hold exactly the ids used above, so a field added there needs its id here too.
  static const std::vector<int> ids = {1043, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042};
  return ids;
}
